#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace vx {

class GSerializable;

// A command shown as a push button under a validation message. It runs on the next turn of the event
// loop after the click, and asks for the input to be validated again once it has acted.
class GValidateButton : public QObject
{
    Q_OBJECT

public:
    explicit GValidateButton(const QString& text);

    QString text() const { return mText; }

signals:
    void revalidate();

public slots:
    void triggerExecution();
    virtual void exec() = 0;

private:
    QString mText;
};

// "Ignore always": the key goes into the ignore list kept in the settings.
class GValidateButtonIgnoreGlobal : public GValidateButton
{
public:
    explicit GValidateButtonIgnoreGlobal(const QString& key);

    void exec() override;

private:
    QString mKey;
};

// "Ignore in file": the key goes into the document's "ignoredWarnings" property.
class GValidateButtonIgnoreFile : public GValidateButton
{
public:
    GValidateButtonIgnoreFile(GSerializable* file, const QString& key);

    void exec() override;

private:
    QPointer<GSerializable> mFile;
    QString mKey;
};

} // namespace vx
