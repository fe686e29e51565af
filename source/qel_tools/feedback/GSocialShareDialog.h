#pragma once

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>

class Ui_GSocialShareDialog;

namespace vx {

// Asks a satisfied user to recommend the application. It plans its own showings in the setting
// "askForSharing": the first look only plans a showing three days later; a due prompt is shown, and
// the user's answer plans the next one a week later ("Perhaps later") or practically never.
class GSocialShareDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GSocialShareDialog(QWidget* parent);
    ~GSocialShareDialog() override;

    // Shows the prompt when it is due; plans the first showing on the first call.
    static void automaticallyPresentDialog(QWidget* parent);
    // Shows the prompt modally and plans the next showing from the answer.
    static void showDialog(QWidget* parent);

    // The source of the current time; tests set their own, an empty function restores the system clock.
    static void setClock(std::function<QDateTime()> clock);

public slots:
    void twitterButtonClicked();
    void faceBookButtonClicked();

private:
    static QDateTime now();
    static void openShareUrl(const QString& service, QWidget* parent = nullptr);

    std::unique_ptr<Ui_GSocialShareDialog> mUi;
};

} // namespace vx
