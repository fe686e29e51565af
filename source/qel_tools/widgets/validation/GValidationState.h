#pragma once

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QString>

namespace vx {

class GSerializable;
class GValidateButton;
class GValidationStatePrivate;

// One message a validator attaches to a value: its level, text (markup, which may hold a link; a name in
// it goes through WidgetText::markup), the key under which the user may silence it, an optional document,
// and the command buttons the popup offers under it. Copies share one record, so buttons added and the
// remembered ignore answer are seen through every copy.
class GValidationState
{
public:
    enum State
    {
        Info = 1,
        Warning = 2,
        Error = 3
    };

    GValidationState(State state, const QString& key, GSerializable* file, const QString& message);
    GValidationState(const GValidationState& other);
    GValidationState& operator=(const GValidationState& other);
    virtual ~GValidationState();

    virtual QString message() const;
    State state() const;
    QString key() const;
    GSerializable* file() const;

    bool hasButtons() const;
    QList<GValidateButton*> buttons() const;

    // Each returns a copy sharing the record, so that calls can be chained.
    GValidationState addButton(GValidateButton* button);
    GValidationState addIgnoreGlobal();
    GValidationState addIgnoreInFile(GSerializable* file);

    // Errors are never ignored; otherwise the document's and the global ignore lists are asked once
    // per record and the answer is kept.
    bool isIgnored() const;

private:
    QExplicitlySharedDataPointer<GValidationStatePrivate> d;
};

} // namespace vx
