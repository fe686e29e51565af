#include "qel_tools/feedback/FeedbackDialog.h"

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/application/GApplication.h"
#include "qel_tools/application/GCrashLogCollector.h"
#include "qel_tools/core/DependencyRegistry.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/feedback/FeedbackPage.h"
#include "qel_tools/feedback/ServiceUrls.h"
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

namespace {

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

QTextEdit* textEdit(QWidget* parent, const QString& objectName)
{
    auto* edit = new QTextEdit(parent);
    edit->setObjectName(objectName);
    edit->setAcceptRichText(false);
    edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return edit;
}

QLineEdit* lineEdit(QWidget* parent, const QString& objectName)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    return edit;
}

QLabel* label(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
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

    Q_INVOKABLE void presentDialogIfCrashed() { FeedbackDialog::presentDialogIfCrashed(); }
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
    setWindowModality(Qt::WindowModal);

    if (!mCrashLog.isNull())
        buildCrashPage(mainLayout);
    else
        buildTabs(mainLayout);

    auto* consent = new QLabel(consentText(), this);
    consent->setObjectName(QStringLiteral("consentLabel"));
    consent->setTextFormat(Qt::RichText);
    consent->setWordWrap(true);
    consent->setOpenExternalLinks(true);
    mainLayout->addWidget(consent);

    auto* buttons = new QDialogButtonBox(this);
    mSendButton = buttons->addButton(tr("Send"), QDialogButtonBox::AcceptRole);
    mAbortButton = buttons->addButton(QDialogButtonBox::Abort);
    mainLayout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &FeedbackDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FeedbackDialog::reject);

    mNetwork = new QNetworkAccessManager;
    connect(mNetwork, &QNetworkAccessManager::finished, this, &FeedbackDialog::replyFinished);
    connect(mNetwork, &QNetworkAccessManager::sslErrors, this, &FeedbackDialog::sslErrors);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    resize(minimumSizeHint() + QSize(0, 100));
    updateSendButton();
}

FeedbackDialog::~FeedbackDialog()
{
    // Deleting the manager aborts a post still running; its end must not reach the half-destroyed dialog.
    mNetwork->disconnect(this);
    delete mNetwork;
}

void FeedbackDialog::buildCrashPage(QVBoxLayout* mainLayout)
{
    const QString name = QGuiApplication::applicationDisplayName();
    setWindowTitle(tr("%1 crash reporter").arg(name));
    setWindowIcon(QIcon());
    auto* page = new FeedbackPage(this, QStringLiteral("bug.svg"));
    mainLayout->addWidget(page);
    QVBoxLayout* content = page->contentLayout();
    auto* apology = label(tr("<b>Sorry, %1 crashed!</b><br><br>Please describe what you did just before the crash. "
                             "(optional)")
                              .arg(name.toHtmlEscaped()),
                          page);
    apology->setTextFormat(Qt::RichText);
    content->addWidget(apology);
    mCrashDescriptionEdit = textEdit(page, QStringLiteral("crashDescriptionEdit"));
    mCrashDescriptionEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    content->addWidget(mCrashDescriptionEdit);
    content->addWidget(label(tr("You are sending the following information:"), page));
    mCrashLogView = textEdit(page, QStringLiteral("crashLogView"));
    mCrashLogView->setPlainText(mCrashLog);
    mCrashLogView->setReadOnly(true);
    mCrashLogView->setWordWrapMode(QTextOption::NoWrap);
    content->addWidget(mCrashLogView);
    addMailField(content);
}

void FeedbackDialog::buildTabs(QVBoxLayout* mainLayout)
{
    mTabWidget = new QTabWidget(this);
    mainLayout->addWidget(mTabWidget);
    WidgetHelper::ignoreWheelEvents(mTabWidget->tabBar());

    auto* feedbackPage = new FeedbackPage(mTabWidget, QStringLiteral("feedback.svg"));
    feedbackPage->contentLayout()->addWidget(label(tr("What do you like, what can we do better?"), feedbackPage));
    mFeedbackEdit = textEdit(feedbackPage, QStringLiteral("feedbackEdit"));
    feedbackPage->contentLayout()->addWidget(mFeedbackEdit);
    mTabWidget->addTab(feedbackPage, tr("Quick Feedback"));

    auto* questionPage = new FeedbackPage(mTabWidget, QStringLiteral("question.svg"));
    QVBoxLayout* question = questionPage->contentLayout();
    question->addWidget(label(tr("Topic:"), questionPage));
    mQuestionTopicEdit = lineEdit(questionPage, QStringLiteral("questionTopicEdit"));
    question->addWidget(mQuestionTopicEdit);
    question->addWidget(label(tr("Your question:"), questionPage));
    mQuestionEdit = textEdit(questionPage, QStringLiteral("questionEdit"));
    question->addWidget(mQuestionEdit);
    mTabWidget->addTab(questionPage, tr("Support Question"));

    auto* featurePage = new FeedbackPage(mTabWidget, QStringLiteral("idea.svg"));
    QVBoxLayout* feature = featurePage->contentLayout();
    feature->addWidget(label(tr("Topic:"), featurePage));
    mFeatureTopicEdit = lineEdit(featurePage, QStringLiteral("featureTopicEdit"));
    feature->addWidget(mFeatureTopicEdit);
    feature->addWidget(label(tr("What feature would you like to see added or improved?"), featurePage));
    mFeatureEdit = textEdit(featurePage, QStringLiteral("featureEdit"));
    feature->addWidget(mFeatureEdit);
    auto* urgencyRow = new QHBoxLayout;
    urgencyRow->addWidget(label(tr("How important is this to you?"), featurePage));
    mUrgencyComboBox = new QComboBox(featurePage);
    mUrgencyComboBox->setObjectName(QStringLiteral("urgencyComboBox"));
    mUrgencyComboBox->addItems({tr("Nice to have"), tr("Very important"), tr("Deal breaker")});
    urgencyRow->addWidget(mUrgencyComboBox);
    feature->addLayout(urgencyRow);
    mTabWidget->addTab(featurePage, tr("Feature Request"));

    auto* bugPage = new FeedbackPage(mTabWidget, QStringLiteral("bug.svg"));
    QVBoxLayout* bug = bugPage->contentLayout();
    bug->addWidget(label(tr("Topic:"), bugPage));
    mBugTopicEdit = lineEdit(bugPage, QStringLiteral("bugTopicEdit"));
    bug->addWidget(mBugTopicEdit);
    bug->addWidget(label(tr("What did you expect to happen? What happened instead?"), bugPage));
    mExpectedEdit = textEdit(bugPage, QStringLiteral("expectedEdit"));
    bug->addWidget(mExpectedEdit);
    bug->addWidget(label(tr("What steps will reproduce this problem?"), bugPage));
    mReproduceEdit = textEdit(bugPage, QStringLiteral("reproduceEdit"));
    bug->addWidget(mReproduceEdit);
    mCriticalCheckBox = new QCheckBox(tr("This is a critical bug"), bugPage);
    mCriticalCheckBox->setObjectName(QStringLiteral("criticalCheckBox"));
    bug->addWidget(mCriticalCheckBox);
    mTabWidget->addTab(bugPage, tr("Bug Report"));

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
    for (const QString& name : mExtraItemNames)
        items += QStringLiteral(", ") + name.toHtmlEscaped();
    const QString privacyPolicy =
        applicationUrlProvider()->url(QStringLiteral("privacy"), {}).toString(QUrl::FullyEncoded).toHtmlEscaped();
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
    mMailEdit = lineEdit(this, QStringLiteral("mailEdit"));
    mMailEdit->setText(GSettings().feedbackMailAddress());
    mMailEdit->setEnabled(false);
    row->addWidget(mMailEdit);
    connect(mMailCheckBox, &QCheckBox::stateChanged, this, &FeedbackDialog::includeMailAddress);
}

void FeedbackDialog::includeMailAddress(int state)
{
    if (state == Qt::Unchecked) {
        mMailEdit->setEnabled(false);
    } else if (state == Qt::Checked) {
        mMailEdit->setEnabled(true);
        mMailEdit->setFocus(Qt::OtherFocusReason);
    }
}

void FeedbackDialog::currentTabChanged(int)
{
    updateSendButton();
}

void FeedbackDialog::updateSendButton()
{
    if (!mSendButton)
        return;
    bool enabled = true;
    if (mTabWidget) {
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
    mSendButton->setEnabled(enabled && !isSending());
}

bool FeedbackDialog::isSending() const
{
    return mCurrentReply && !mCurrentReply->isFinished();
}

void FeedbackDialog::accept()
{
    if (isSending())
        return;
    mRedirections = 0;
    sendFeedback(applicationUrlProvider()->feedBackUrl());
}

void FeedbackDialog::showProgress()
{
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
    if (mProgressSheet)
        mProgressSheet->hide();
}

void FeedbackDialog::presentDialogIfCrashed()
{
    const QStringList logs = GCrashLogCollector().logsSinceLastCheck();
    if (logs.isEmpty())
        return;
    if (GApplicationAddons* addons = GApplicationAddons::instance())
        addons->setCrashDetected(true);
    FeedbackDialog dialog(nullptr, {}, {}, logs.first());
    dialog.exec();
}

void FeedbackDialog::registerCrashReporter()
{
    theDependencyRegistry()->setConstructorWith1ParameterForRole<QObject, CrashReportOffer, QObject*>(
        GApplication::di_CrashReporter);
}

#include "FeedbackDialog.moc"
