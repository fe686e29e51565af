#include "qel_tools/feedback/GSocialShareDialog.h"

#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/feedback/ServiceUrls.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "ui_GSocialShareDialog.h"

#include <QCoreApplication>

namespace vx {

namespace {

std::function<QDateTime()>& clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

GSocialShareDialog::GSocialShareDialog(QWidget* parent)
    : QDialog(parent, Qt::Sheet)
    , mUi(std::make_unique<Ui_GSocialShareDialog>())
{
    // A sheet on macOS; window-modal over its window here.
    setWindowModality(Qt::WindowModal);
    mUi->setupUi(this);
    const QString name = QCoreApplication::applicationName();
    setWindowTitle(tr("Please support %1").arg(name));
    mUi->titleLabel->setText(tr("Happy with %1?").arg(name));
    mUi->label->setIcon(GIcon(QStringLiteral(":/qel_tools/feedback/feedback.svg")), QSize(121, 260));
    mUi->faceBookButton->setIcon(GIcon(QStringLiteral(":/qel_tools/icons/social/facebook-white.svg")), QSize(32, 32));
    mUi->twitterButton->setIcon(GIcon(QStringLiteral(":/qel_tools/icons/social/twitter-white.svg")), QSize(32, 32));
    for (GStyledImageTextButton* button : {mUi->faceBookButton, mUi->twitterButton}) {
        button->setHorizontalLayout(true);
        button->setContentsMargins(10, 10, 10, 10);
    }
    connect(mUi->twitterButton, &QPushButton::pressed, this, &GSocialShareDialog::twitterButtonClicked);
    connect(mUi->faceBookButton, &QPushButton::pressed, this, &GSocialShareDialog::faceBookButtonClicked);
    connect(mUi->dontAskButton, &QPushButton::pressed, this, &GSocialShareDialog::accept);
    connect(mUi->laterButton, &QPushButton::pressed, this, &GSocialShareDialog::reject);
}

GSocialShareDialog::~GSocialShareDialog() = default;

void GSocialShareDialog::automaticallyPresentDialog(QWidget* parent)
{
    const QDateTime due = GSettings().askForSharing();
    if (!due.isValid()) {
        GSettings().setAskForSharing(now().addDays(3));
        return;
    }
    if (due < now())
        showDialog(parent);
}

void GSocialShareDialog::showDialog(QWidget* parent)
{
    auto* dialog = new GSocialShareDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, dialog, [](int result) {
        const bool neverAgain = result == QDialog::Accepted;
        GSettings().setAskForSharing(now().addDays(neverAgain ? 10000 : 7));
    });
    dialog->open();
}

void GSocialShareDialog::setClock(std::function<QDateTime()> clock)
{
    clockFunction() = std::move(clock);
}

QDateTime GSocialShareDialog::now()
{
    return clockFunction() ? clockFunction()() : QDateTime::currentDateTime();
}

void GSocialShareDialog::twitterButtonClicked()
{
    openShareUrl(QStringLiteral("twitter"), this);
}

void GSocialShareDialog::faceBookButtonClicked()
{
    openShareUrl(QStringLiteral("facebook"), this);
}

void GSocialShareDialog::openShareUrl(const QString& service, QWidget* parent)
{
    GMessageBox::openWebPage(applicationUrlProvider()->shareUrl(service), parent);
}

} // namespace vx
