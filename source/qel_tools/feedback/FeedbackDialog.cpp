/*
 * Lets the user write feedback or describe a crash, and starts sending it. The constructor builds
 * one of two pages depending on whether it was given a crash log, then adds the consent text, the
 * buttons and the network manager that both share. Edits and tab changes lead to updateSendButton,
 * which allows sending once the current tab holds text and no reply is pending; the crash page
 * needs no text. accept starts the sending, and the manager's signals report back. The crash route
 * begins in presentDialogIfCrashed, reached through an object registered for the application's
 * crash-reporter role.
 */
#include "qel_tools/feedback/FeedbackDialog.h"

#include "qel_tools/app/BoundedNetworkAccess.h"
#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/application/GApplication.h"
#include "qel_tools/application/GCrashLogCollector.h"
#include "qel_tools/core/DependencyRegistry.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/feedback/ServiceUrls.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/numbers/GSpinner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui_FeedbackCrashPage.h"
#include "ui_FeedbackTabs.h"

namespace vx {

namespace {

// White space alone does not count, so a field holding only blanks or line breaks leaves Send
// disabled.
bool filled(const QString& text)
{
    return !text.trimmed().isEmpty();
}

bool filled(const QTextEdit* edit)
{
    return filled(edit->toPlainText());
}

bool filled(const QLineEdit* edit)
{
    return filled(edit->text());
}

// The picture on the left of a page.
void setPagePicture(QLabel* picture, const QString& iconName)
{
    const GIcon icon(QStringLiteral(":/qel_tools/feedback/%1").arg(iconName));
    picture->setPixmap(icon.deviceSpecificPixmap(115, 290, QIcon::Normal));
}

// The object the application's crash-reporter role builds for "--report-crash".
class CrashReportOffer : public QObject
{
    Q_OBJECT

public:
    explicit CrashReportOffer(QObject* parent)
        : QObject(parent)
    {
    }

    // Q_INVOKABLE makes this callable by name through the meta-object, so a caller needs just a
    // QObject pointer and not this class, which is local to this source.
    Q_INVOKABLE bool presentDialogIfCrashed() { return FeedbackDialog::presentDialogIfCrashed(); }
};

} // namespace

FeedbackDialog::FeedbackDialog(QWidget* parent)
    : FeedbackDialog(parent, {}, {}, QString())
{
}

FeedbackDialog::FeedbackDialog(QWidget* parent, const QMap<QString, QVariant>& additional,
                               const QList<QString>& extraItemNames)
    : FeedbackDialog(parent, additional, extraItemNames, QString())
{
}

FeedbackDialog::FeedbackDialog(QWidget* parent, const QMap<QString, QVariant>& additional,
                               const QList<QString>& extraItemNames, const QString& crashLog)
    : QDialog(parent)
    , mAdditional(additional)
    , mExtraItemNames(extraItemNames)
    , mCrashLog(crashLog)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* mainLayout = new QVBoxLayout(this);
    setModal(true);
    // setModal makes the dialog application-modal; this narrows it to the windows it belongs to,
    // so it has to come second.
    setWindowModality(Qt::WindowModal);

    // Null, not empty, decides: the shorter constructors pass QString() and get the tabs, while an
    // empty but non-null log still opens the crash page.
    if (!mCrashLog.isNull())
        buildCrashPage(mainLayout);
    else
        buildTabs(mainLayout);

    auto* consent = new QLabel(consentText(), this);
    consent->setObjectName(QStringLiteral("consentLabel"));
    // As rich text the label interprets markup, which is why consentText escapes what it puts in.
    consent->setTextFormat(Qt::RichText);
    consent->setWordWrap(true);
    consent->setOpenExternalLinks(true);
    mainLayout->addWidget(consent);

    auto* buttons = new QDialogButtonBox(this);
    mSendButton = buttons->addButton(tr("Send"), QDialogButtonBox::AcceptRole);
    mAbortButton = buttons->addButton(QDialogButtonBox::Abort);
    mainLayout->addWidget(buttons);
    // Send has the accept role and Abort the reject role, so these two signals cover both buttons.
    connect(buttons, &QDialogButtonBox::accepted, this, &FeedbackDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FeedbackDialog::reject);

    // Created without a parent, so the destructor has to delete it. Connecting to the manager
    // rather than to a reply covers every reply it makes.
    mNetwork = new BoundedNetworkAccess;
    connect(mNetwork, &QNetworkAccessManager::finished, this, &FeedbackDialog::replyFinished);
    connect(mNetwork, &QNetworkAccessManager::sslErrors, this, &FeedbackDialog::sslErrors);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    resize(minimumSizeHint() + QSize(0, 100));
    // Sets the first state, as updateSendButton does nothing until the button exists.
    updateSendButton();
}

FeedbackDialog::~FeedbackDialog()
{
    // Deleting the manager aborts a post still running; its end must not reach the half-destroyed dialog.
    mNetwork->disconnect(this);
    delete mNetwork;
}

namespace {

// The crash log's own lines. Each frame of its backtrace is written as one line ending in its address,
// "file(symbol+offset) [address]": lines before such an end, up to it, are one frame whose file's path
// holds a line feed, kept together so that it is shown escaped rather than breaking the frame in two.
// Lines that no address ends (a log cut short, one of another form) stay as they are.
QStringList crashLogLines(const QString& log)
{
    const QStringList written = log.split(QLatin1Char('\n'));
    // Only a line that is exactly "Backtrace:" starts the joining; without one the log is just
    // split at its line feeds.
    const qsizetype backtrace = written.indexOf(QLatin1String("Backtrace:"));
    if (backtrace < 0)
        return written;
    QStringList lines = written.mid(0, backtrace + 1);
    for (qsizetype i = backtrace + 1; i < written.size(); ++i) {
        qsizetype end = i;
        while (end < written.size() && !written.at(end).endsWith(QLatin1Char(']')))
            ++end;
        // No address follows any more: only this line is taken and the loop goes on with the next,
        // so an unfinished tail is kept line by line.
        if (end == written.size())
            end = i;
        lines.append(written.mid(i, end - i + 1).join(QLatin1Char('\n')));
        i = end;
    }
    return lines;
}

} // namespace

void FeedbackDialog::buildCrashPage(QVBoxLayout* mainLayout)
{
    const QString name = QGuiApplication::applicationDisplayName();
    setWindowTitle(tr("%1 crash reporter").arg(name));
    setWindowIcon(QIcon());
    auto* page = new QWidget(this);
    // The form only holds pointers; the widgets belong to the page, so it may go out of scope once
    // the needed ones are copied to members.
    Ui_FeedbackCrashPage form;
    form.setupUi(page);
    mainLayout->addWidget(page);
    setPagePicture(form.crashPicture, QStringLiteral("bug.svg"));
    form.apologyLabel->setText(
        tr("<b>Sorry, %1 crashed!</b><br><br>Please describe what you did just before the crash. (optional)")
            .arg(name.toHtmlEscaped()));
    // No text signal is connected and mTabWidget is not set on this page, which is how
    // updateSendButton knows that the description is optional.
    mCrashDescriptionEdit = form.crashDescriptionEdit;
    mCrashLogView = form.crashLogView;
    // The log names the program's folder and files, which come from anyone: shown as every message shows
    // a name, frame by frame (a right-to-left override would mirror the rest of its line); what is sent is
    // the log itself.
    mCrashLogView->setPlainText(TerminalText::joinedLines(crashLogLines(mCrashLog)));
    addMailField(form.crashContent);
}

void FeedbackDialog::buildTabs(QVBoxLayout* mainLayout)
{
    mTabWidget = new QTabWidget(this);
    Ui_FeedbackTabs form;
    form.setupUi(mTabWidget);
    mainLayout->addWidget(mTabWidget);
    WidgetHelper::ignoreWheelEvents(mTabWidget->tabBar());
    setPagePicture(form.feedbackPicture, QStringLiteral("feedback.svg"));
    setPagePicture(form.questionPicture, QStringLiteral("question.svg"));
    setPagePicture(form.featurePicture, QStringLiteral("idea.svg"));
    setPagePicture(form.bugPicture, QStringLiteral("bug.svg"));

    mFeedbackEdit = form.feedbackEdit;
    mQuestionTopicEdit = form.questionTopicEdit;
    mQuestionEdit = form.questionEdit;
    mFeatureTopicEdit = form.featureTopicEdit;
    mFeatureEdit = form.featureEdit;
    mUrgencyComboBox = form.urgencyComboBox;
    mBugTopicEdit = form.bugTopicEdit;
    mExpectedEdit = form.expectedEdit;
    mReproduceEdit = form.reproduceEdit;
    mCriticalCheckBox = form.criticalCheckBox;

    // The urgency and the critical mark are not connected, as a choice there does not count as
    // filled text.
    for (QTextEdit* edit : {mFeedbackEdit, mQuestionEdit, mFeatureEdit, mExpectedEdit, mReproduceEdit})
        connect(edit, &QTextEdit::textChanged, this, &FeedbackDialog::updateSendButton);
    // Only the user's own edits of a topic count.
    for (QLineEdit* edit : {mQuestionTopicEdit, mFeatureTopicEdit, mBugTopicEdit})
        connect(edit, &QLineEdit::textEdited, this, &FeedbackDialog::updateSendButton);
    connect(mTabWidget, &QTabWidget::currentChanged, this, &FeedbackDialog::currentTabChanged);

    addMailField(mainLayout);
}

QString FeedbackDialog::consentText() const
{
    QString items;
    // The names continue the sentence after "operating system": Log and Scene give ", Log, Scene",
    // and without names nothing is added.
    for (const QString& name : mExtraItemNames)
        items += QStringLiteral(", ") + name.toHtmlEscaped();
    // Encoded as a URL first and escaped as HTML second, since it lands inside an href attribute,
    // where an ampersand of a query has to be an entity.
    const QString privacyPolicy =
        applicationUrlProvider()->url(QStringLiteral("privacy"), {}).toString(QUrl::FullyEncoded).toHtmlEscaped();
    // Both values go in by one arg call, so a "%2" in an item name stays plain text.
    return tr("<p>By clicking 'Send' you agree that the data entered above, including the application name and "
              "version and the operating system%1, is sent to and stored by Vellumix3D for the purpose of "
              "answering your request. The data is transmitted through an encrypted internet connection and "
              "processed according to our <a href=\"%2\">privacy policy</a>. You can withdraw your consent at "
              "any time with effect for the future.</p>")
        .arg(items, privacyPolicy);
}

void FeedbackDialog::addMailField(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    mMailCheckBox = new QCheckBox(tr("Include email address:"), this);
    mMailCheckBox->setObjectName(QStringLiteral("mailCheckBox"));
    row->addWidget(mMailCheckBox);
    mMailEdit = new QLineEdit(this);
    mMailEdit->setObjectName(QStringLiteral("mailEdit"));
    // The saved address is filled in, but the field starts disabled and the box unticked, so
    // including it takes a step by the user.
    mMailEdit->setText(GSettings().feedbackMailAddress());
    mMailEdit->setEnabled(false);
    row->addWidget(mMailEdit);
    connect(mMailCheckBox, &QCheckBox::stateChanged, this, &FeedbackDialog::includeMailAddress);
}

void FeedbackDialog::includeMailAddress(int state)
{
    // The partly checked state matches neither branch and changes nothing. Unticking leaves the
    // address in the field, ready for ticking again.
    if (state == Qt::Unchecked) {
        mMailEdit->setEnabled(false);
    } else if (state == Qt::Checked) {
        mMailEdit->setEnabled(true);
        mMailEdit->setFocus(Qt::OtherFocusReason);
    }
}

void FeedbackDialog::currentTabChanged(int)
{
    // Each tab has its own fields to fill, so the button's state has to be worked out anew.
    updateSendButton();
}

void FeedbackDialog::updateSendButton()
{
    // buildTabs connects its signals before the constructor creates the button.
    if (!mSendButton)
        return;
    bool enabled = true;
    if (mTabWidget) {
        // The numbers are tab positions in the form: feedback, question, feature, then bug as the
        // default. Moving a tab there means changing them here. One filled field is enough, be it
        // topic or text.
        switch (mTabWidget->currentIndex()) {
        case 0:
            enabled = filled(mFeedbackEdit);
            break;
        case 1:
            enabled = filled(mQuestionEdit) || filled(mQuestionTopicEdit);
            break;
        case 2:
            enabled = filled(mFeatureEdit) || filled(mFeatureTopicEdit);
            break;
        default:
            enabled = filled(mExpectedEdit) || filled(mReproduceEdit) || filled(mBugTopicEdit);
            break;
        }
    }
    // While a reply is pending the button stays off whatever the fields hold, so this has to run
    // again once the reply has finished.
    mSendButton->setEnabled(enabled && !isSending());
}

bool FeedbackDialog::isSending() const
{
    // A finished reply that is still held does not count, so it does not block the next send.
    return mCurrentReply && !mCurrentReply->isFinished();
}

// Replaces QDialog's accept without calling it, so pressing Send does not by itself close the
// dialog. A call while a reply is pending is ignored, which keeps it to one at a time.
void FeedbackDialog::accept()
{
    if (isSending())
        return;
    // The count belongs to one send; a new attempt must not start with what an earlier one used
    // up.
    mRedirections = 0;
    sendFeedback(applicationUrlProvider()->feedBackUrl());
}

void FeedbackDialog::showProgress()
{
    // Built on first use, then hidden and shown again; the dialog owns it as its parent.
    if (!mProgressSheet) {
        // A sheet on macOS; a window-modal dialog here.
        mProgressSheet = new QDialog(this, Qt::Sheet);
        mProgressSheet->setObjectName(QStringLiteral("progressSheet"));
        mProgressSheet->setWindowModality(Qt::WindowModal);
        mProgressSheet->setWindowTitle(tr("Sending feedback"));
        auto* layout = new QHBoxLayout(mProgressSheet);
        layout->addWidget(new QLabel(tr("Sending feedback..."), mProgressSheet));
        auto* spinner = new GSpinner(mProgressSheet);
        layout->addWidget(spinner);
        spinner->start();
    }
    mProgressSheet->show();
}

void FeedbackDialog::hideProgress()
{
    // There is no sheet before the first showProgress.
    if (mProgressSheet)
        mProgressSheet->hide();
}

bool FeedbackDialog::presentDialogIfCrashed()
{
    const QStringList logs = GCrashLogCollector().logsSinceLastCheck();
    if (logs.isEmpty())
        return false;
    // Set before exec, so the flag already holds while the dialog is open.
    if (GApplicationAddons* addons = GApplicationAddons::instance())
        addons->setCrashDetected(true);
    // Only the first of the logs is shown. The dialog has no parent, and exec keeps this function
    // waiting until it is closed.
    FeedbackDialog dialog(nullptr, {}, {}, logs.first());
    dialog.exec();
    // True means that a crash log was found and the dialog shown, not that anything was sent.
    return true;
}

void FeedbackDialog::registerCrashReporter()
{
    // Registers the type rather than an object: it is offered as a plain QObject and constructed
    // with a QObject parent, matching the one constructor of CrashReportOffer.
    theDependencyRegistry()->setConstructorWith1ParameterForRole<QObject, CrashReportOffer, QObject*>(
        GApplication::di_CrashReporter);
}

} // namespace vx

#include "FeedbackDialog.moc"
