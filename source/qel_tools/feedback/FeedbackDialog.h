#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <QVariant>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QVBoxLayout;

namespace vx {

// The dialog through which the user sends a quick feedback, a support question, a feature request or
// a bug report, and through which the program offers the crash log of its last crash (crash mode: a
// non-null crash log). The report is posted as XML to the feedback service; the dialog closes only
// when the service confirms it.
class FeedbackDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FeedbackDialog(QWidget* parent);
    FeedbackDialog(QWidget* parent, const QMap<QString, QVariant>& additional, const QList<QString>& extraItemNames);
    FeedbackDialog(QWidget* parent, const QMap<QString, QVariant>& additional, const QList<QString>& extraItemNames,
                   const QString& crashLog);
    ~FeedbackDialog() override;

    // Offers the first crash log written since the last look in a modal crash-mode dialog; a log is
    // offered at most once. Returns whether one was offered. The program's launch step calls it before
    // its first window exists.
    static bool presentDialogIfCrashed();
    // Registers the crash-report offer under the application's crash-reporter role, so that
    // "--report-crash" runs it. The program's entry point calls it before the application object exists.
    static void registerCrashReporter();

    // How many redirections in a row one report follows before sending fails.
    static constexpr int MaxRedirections = 5;
    // The service answers "OK" or a line of text; past this many bytes its answer is refused and the
    // transfer ended, so a broken or hostile service cannot fill the memory.
    static constexpr qint64 MaxAnswerBytes = 64 * 1024;

    // Sends the report to the feedback service; the dialog stays open until the service confirms it.
    void accept() override;

    void addMailField(QVBoxLayout* layout);
    void showProgress();
    void hideProgress();
    // True from a post until its answer has been handled.
    bool isSending() const;

public slots:
    void replyFinished(QNetworkReply* reply);
    void sendFeedback(const QUrl& url);
    void updateSendButton();
    void includeMailAddress(int state);
    void currentTabChanged(int current);
    void sslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

private:
    void buildCrashPage(QVBoxLayout* mainLayout);
    void buildTabs(QVBoxLayout* mainLayout);
    QString consentText() const;
    // Builds the report and posts it, its progress shown over the dialog.
    void sendReport(const QUrl& url, const QString& mailAddress);
    // The report of the current contents, and the address to send in it (empty when none is given).
    QByteArray buildReport(const QString& mailAddress) const;
    void post(const QUrl& url);
    // Takes what arrived of the current reply's answer into mAnswer. Past MaxAnswerBytes it ends the
    // reply, says so and returns false.
    bool readAnswer(QNetworkReply* reply);
    // The failure box over `over` (the active window when null); `lead` says in plain words what
    // happened, the message follows as the cause.
    void failSending(const QString& message, QWidget* over, const QString& lead = QString());

    QNetworkAccessManager* mNetwork = nullptr;
    QMap<QString, QVariant> mAdditional;
    QList<QString> mExtraItemNames;
    QString mCrashLog;
    QTabWidget* mTabWidget = nullptr;
    QCheckBox* mMailCheckBox = nullptr;
    QLineEdit* mMailEdit = nullptr;
    QTextEdit* mFeedbackEdit = nullptr;
    QLineEdit* mQuestionTopicEdit = nullptr;
    QTextEdit* mQuestionEdit = nullptr;
    QComboBox* mUrgencyComboBox = nullptr;
    QTextEdit* mFeatureEdit = nullptr;
    QLineEdit* mFeatureTopicEdit = nullptr;
    QLineEdit* mBugTopicEdit = nullptr;
    QTextEdit* mExpectedEdit = nullptr;
    QTextEdit* mReproduceEdit = nullptr;
    QCheckBox* mCriticalCheckBox = nullptr;
    QTextEdit* mCrashDescriptionEdit = nullptr;
    QTextEdit* mCrashLogView = nullptr;
    QPushButton* mAbortButton = nullptr;
    QPushButton* mSendButton = nullptr;
    // Only this reply's answer counts: an earlier post's late answer cannot close the dialog.
    QPointer<QNetworkReply> mCurrentReply;
    QDialog* mProgressSheet = nullptr;
    // The report in flight, posted again unchanged when the service redirects it.
    QByteArray mReport;
    int mRedirections = 0;
    // The current reply's answer as far as read.
    QByteArray mAnswer;
};

} // namespace vx
