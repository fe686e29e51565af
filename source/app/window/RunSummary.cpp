/*
 * Shows how a packing run ended, as a one-line widget plus a separate report dialog that the
 * widget creates once and refills for later runs. A successful run sets the output folder,
 * headline, tool tip and dialog text together and brings both buttons back; a failed or stopped
 * run replaces the line and takes the buttons and the dialog away. Both the widget and the dialog
 * hold their own copy of the output folder, which their folder buttons read through a pointer.
 */
#include "app/window/RunSummary.h"

#include "platform/desktop/DesktopInteraction.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/widgets/WidgetHelper.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vx {

// The folder is read through the pointer at each click, so one button serves run after run. The
// string must live as long as the button can be clicked; both callers pass a member of the parent.
QPushButton* showFolderButton(QWidget* parent, const QString* folder)
{
    auto* button = new QPushButton(DesktopInteraction::revealActionTextString(), parent);
    button->setObjectName(QStringLiteral("showOutputFolder"));
    // In a dialog a push button is auto-default unless told otherwise, and Enter could then open
    // the file manager.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, parent,
                     [parent, folder]() { GMessageBox::showInFileManager(*folder, parent); });
    return button;
}

RunReportDialog::RunReportDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RunReport"));
    setWindowTitle(tr("Packing Report"));
    setModal(false);
    mHeadline = new QLabel(this);
    mHeadline->setTextFormat(Qt::PlainText);
    mHeadline->setWordWrap(true);
    mHeadline->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mText = new QPlainTextEdit(this);
    mText->setReadOnly(true);
    mText->setLineWrapMode(QPlainTextEdit::NoWrap);
    mText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(showFolderButton(this, &mOutputDirectory), QDialogButtonBox::ActionRole);
    // Close carries the reject role, so its click arrives as rejected. Closing only hides the
    // dialog, which can be shown again with its report.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mHeadline);
    layout->addWidget(mText, 1);
    layout->addWidget(buttons);
    resize(760, 480);
}

void RunReportDialog::setReport(const PackingReport& report)
{
    mOutputDirectory = report.outputDirectory();
    mHeadline->setText(TerminalText::line(report.headline()));
    mText->setPlainText(report.text());
}

QString RunReportDialog::headline() const
{
    return mHeadline->text();
}

QString RunReportDialog::text() const
{
    return mText->toPlainText();
}

RunSummary::RunSummary(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RunSummary"));
    mHeadline = new QLabel(this);
    mHeadline->setObjectName(QStringLiteral("runHeadline"));
    mHeadline->setTextFormat(Qt::PlainText);
    mHeadline->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long output path must not make the window wider; the tool tip keeps the whole line.
    mHeadline->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    mShowFolder = showFolderButton(this, &mOutputDirectory);
    mShowReport = new QPushButton(tr("Show Report..."), this);
    mShowReport->setObjectName(QStringLiteral("showRunReport"));
    mDialog = new RunReportDialog(this);
    // The dialog may already be open behind another window, where show alone would change nothing.
    connect(mShowReport, &QPushButton::clicked, this, [this]() {
        mDialog->show();
        mDialog->raise();
        mDialog->activateWindow();
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(mHeadline, 1);
    layout->addWidget(mShowFolder);
    layout->addWidget(mShowReport);
    // Hidden explicitly, so showing the parent does not bring it up; showReport and showFailure
    // do.
    hide();
}

void RunSummary::showReport(const PackingReport& report)
{
    mOutputDirectory = report.outputDirectory();
    // A name's line break or carriage return would split the one line of the status bar: names are shown
    // as the packing program prints them.
    const QString headline = TerminalText::line(report.headline());
    mHeadline->setText(headline);
    // The warnings the headline counts, each on a line of its own as the report prints it.
    QStringList tip{headline};
    for (const QString& warning : report.warnings())
        tip.append(TerminalText::line(warning));
    mHeadline->setToolTip(WidgetHelper::plainToolTip(tip.join(QLatin1Char('\n'))));
    // A dialog still open from an earlier run changes to this report in place.
    mDialog->setReport(report);
    // An earlier failure may have hidden both buttons.
    mShowFolder->show();
    mShowReport->show();
    show();
}

void RunSummary::showFailure(const QString& error, bool stopped)
{
    // The line keeps the failure's first line; the tool tip has the whole text. Each line as the packing
    // program prints it, names' control characters escaped.
    QStringList lines = error.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = TerminalText::line(line);
    // Splitting yields at least one entry even for an empty text, so constFirst is valid. It must
    // be read before the heading is prepended below: for "a\nb" the label ends in "failed: a", and
    // the tool tip has the heading, "a" and "b" on three lines.
    const QString line = stopped ? tr("The last packing run was stopped; it wrote nothing.")
                                 : tr("The last packing run failed: %1").arg(lines.constFirst());
    mHeadline->setText(line);
    lines.prepend(tr("The last packing run failed:"));
    mHeadline->setToolTip(WidgetHelper::plainToolTip(stopped ? line : lines.join(QLatin1Char('\n'))));
    mOutputDirectory.clear();
    mShowFolder->hide();
    mShowReport->hide();
    mDialog->hide();
    show();
}

QString RunSummary::headline() const
{
    return mHeadline->text();
}

} // namespace vx
