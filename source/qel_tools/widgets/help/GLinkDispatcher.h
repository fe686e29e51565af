#pragma once

#include <QAction>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

namespace vx {

// Routes links clicked in rich texts: a link mapped to an action triggers it, any other opens in the
// desktop's browser.
class GLinkDispatcher : public QObject
{
    Q_OBJECT

public:
    explicit GLinkDispatcher(QObject* parent);

    // The action is not owned; once it is destroyed its link opens like any other.
    void setActionForLink(const QString& link, QAction* action);

public slots:
    void linkActivated(const QString& link);

private:
    QHash<QString, QPointer<QAction>> mActions;
};

} // namespace vx
