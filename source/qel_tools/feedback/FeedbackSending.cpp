// The report of the feedback dialog: its XML document, the post to the feedback service and the
// handling of the service's answer.
#include "qel_tools/feedback/FeedbackDialog.h"

#include "qel_tools/app/BoundedNetworkAccess.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/app/ServerText.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/core/SimpleXmlWriter.h"
#include "qel_tools/core/SystemInquiry.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTabWidget>
#include <QTextEdit>

namespace vx {

namespace {

// The most one post of a report may take, a redirect's each again: a report with crash logs goes in
// seconds on a slow line, and a service that drips its answer or never ends it holds the dialog no longer.
constexpr int kPostTimeoutMs = 60000;

} // namespace

void FeedbackDialog::sendFeedback(const QUrl& url)
{
    // The report carries a mail address and crash logs: it goes nowhere without encryption, whatever
    // the service-address setting says.
    if (!GUrlProvider::isSecureOrLoopback(url)) {
        failSending(tr("The feedback service's address %1 is neither HTTPS nor on this machine.")
                        .arg(GUrlProvider::shownAddress(url)),
                    this);
        return;
    }
    QString mailAddress;
    if (mMailCheckBox->isChecked()) {
        mailAddress = mMailEdit->text().trimmed();
        if (!mailAddress.isEmpty())
            GSettings().setFeedbackMailAddress(mailAddress);
    }
    const bool wantsAnswer = mTabWidget && mTabWidget->currentIndex() >= 1;
    if (!wantsAnswer || !mailAddress.isEmpty()) {
        sendReport(url, mailAddress);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Please add your mail address"),
                                tr("Please consider adding your mail address so I can answer your request."),
                                QMessageBox::Ok | QMessageBox::No, this);
    box->setDefaultButton(QMessageBox::No);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, this, [this, url](int answer) {
        if (answer == QMessageBox::Ok) {
            mMailCheckBox->setChecked(true);
            mMailEdit->setFocus(Qt::OtherFocusReason);
            return;
        }
        sendReport(url, QString());
    });
    box->open();
}

void FeedbackDialog::sendReport(const QUrl& url, const QString& mailAddress)
{
    mReport = buildReport(mailAddress);
    showProgress();
    post(url);
}

QByteArray FeedbackDialog::buildReport(const QString& mailAddress) const
{
    QByteArray report;
    {
        SimpleXmlWriter xml(&report, QStringLiteral("feedback"), {{QStringLiteral("version"), QStringLiteral("1.0")}});
        xml.addElement(QStringLiteral("os"), theSystemInquiry()->osString(), {});
        xml.addElement(QStringLiteral("mail"), mailAddress, {});
        xml.addElement(QStringLiteral("appName"), QCoreApplication::applicationName(), {});
        xml.addElement(QStringLiteral("appVersion"), QCoreApplication::applicationVersion(), {});
        xml.startElement(QStringLiteral("additional"));
        for (auto it = mAdditional.cbegin(); it != mAdditional.cend(); ++it) {
            xml.addElement(QStringLiteral("key"), it.key(), {});
            xml.addElement(QStringLiteral("value"), it.value());
        }
        xml.endElement();

        if (!mTabWidget) {
            xml.addElement(QStringLiteral("type"), "crash");
            xml.startElement(QStringLiteral("crash"));
            xml.addElement(QStringLiteral("description"),
                           mCrashDescriptionEdit->toPlainText() + QStringLiteral("\n\nOverlayIcons: ")
                               + GFileDialog::listOfRegisteredOverlayIcons().join(QStringLiteral(", ")),
                           {});
            xml.addElement(QStringLiteral("log"), mCrashLog, {});
        } else {
            switch (mTabWidget->currentIndex()) {
            case 0:
                xml.addElement(QStringLiteral("type"), "feedback");
                xml.startElement(QStringLiteral("feedback"));
                xml.addElement(QStringLiteral("message"), mFeedbackEdit->toPlainText(), {});
                break;
            case 1:
                xml.addElement(QStringLiteral("type"), "question");
                xml.startElement(QStringLiteral("support"));
                xml.addElement(QStringLiteral("question"), mQuestionEdit->toPlainText(), {});
                xml.addElement(QStringLiteral("topic"), mQuestionTopicEdit->text(), {});
                break;
            case 2:
                xml.addElement(QStringLiteral("type"), "feature");
                xml.startElement(QStringLiteral("feature"));
                xml.addElement(QStringLiteral("request"), mFeatureEdit->toPlainText(), {});
                xml.addElement(QStringLiteral("urgency"), mUrgencyComboBox->currentText(), {});
                xml.addElement(QStringLiteral("topic"), mFeatureTopicEdit->text(), {});
                break;
            default:
                xml.addElement(QStringLiteral("type"), "bug");
                xml.startElement(QStringLiteral("bug"));
                xml.addElement(QStringLiteral("expected"), mExpectedEdit->toPlainText(), {});
                xml.addElement(QStringLiteral("reproduce"), mReproduceEdit->toPlainText(), {});
                xml.addElement(QStringLiteral("critical"), mCriticalCheckBox->isChecked() ? "yes" : "no");
                xml.addElement(QStringLiteral("topic"), mBugTopicEdit->text(), {});
                break;
            }
        }
        xml.endElement();
    }
    return report;
}

void FeedbackDialog::post(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    // Redirections are ours to follow, so that their number and their addresses are checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kPostTimeoutMs);
    mAnswer.clear();
    QNetworkReply* reply = mNetwork->post(request, mReport);
    // The network layer keeps no more of the answer than the bound and a byte.
    BoundedNetworkAccess::limitAnswer(reply, MaxAnswerBytes);
    connect(reply, &QIODevice::readyRead, this, [this, reply] { readAnswer(reply); });
    mCurrentReply = reply;
    updateSendButton();
}

bool FeedbackDialog::readAnswer(QNetworkReply* reply)
{
    if (reply != mCurrentReply)
        return false;
    mAnswer += reply->read(MaxAnswerBytes + 1 - mAnswer.size());
    if (mAnswer.size() <= MaxAnswerBytes)
        return true;
    mAnswer.clear();
    // abort() reports the reply's end from inside, and stops the transfer only once that report has
    // returned: the reply is no longer this report's by then, so the failure box waits until it has.
    mCurrentReply = nullptr;
    reply->abort();
    failSending(tr("The feedback service's answer is larger than %1 KiB.").arg(MaxAnswerBytes / 1024), this);
    return false;
}

void FeedbackDialog::replyFinished(QNetworkReply* reply)
{
    // The answer to an earlier post (abandoned by a redirection) says nothing about this report.
    if (reply != mCurrentReply)
        return;
    if (!readAnswer(reply))
        return;
    const QUrl redirection = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!redirection.isEmpty()) {
        const QUrl target = reply->url().resolved(redirection);
        if (++mRedirections > MaxRedirections) {
            failSending(tr("The feedback service redirected the report too many times."), this);
            return;
        }
        // The report carries a mail address and crash logs: it goes nowhere without encryption.
        if (!GUrlProvider::isSecureOrLoopback(target)) {
            failSending(tr("The feedback service redirected the report to an address without encryption: %1")
                            .arg(GUrlProvider::shownAddress(target)),
                        this);
            return;
        }
        post(target);
        return;
    }
    mRedirections = 0;
    if (reply->error() != QNetworkReply::NoError) {
        if (GUrlProvider::isUnreachable(reply))
            failSending(ServerText::failureOf(reply), nullptr,
                        tr("Could not reach the feedback server. Check your network connection."));
        else
            failSending(ServerText::failureOf(reply), nullptr);
        return;
    }
    const QByteArray answer = mAnswer.trimmed();
    if (answer == "OK" || answer.isEmpty()) {
        hideProgress();
        updateSendButton();
        QDialog::accept();
        return;
    }
    failSending(ServerText::shown(QString::fromUtf8(answer)), this);
}

void FeedbackDialog::failSending(const QString& message, QWidget* over, const QString& lead)
{
    mRedirections = 0;
    hideProgress();
    updateSendButton();
    GMessageBox::showError(lead.isEmpty() ? tr("Sending message failed") : lead, Error(message), QString(), over);
}

void FeedbackDialog::sslErrors(QNetworkReply*, const QList<QSslError>& errors)
{
    // Logged, never ignored: the report carries a mail address and crash logs, so a connection whose
    // certificate fails its check ends the send.
    for (const QSslError& error : errors)
        qWarning() << "SSL-ERROR: " << error.errorString();
}

} // namespace vx
