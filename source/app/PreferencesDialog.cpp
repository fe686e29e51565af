/*
 * Connects the check boxes of the preferences form to the updater, the usage reporter and the
 * stored settings. The constructor builds the form, wires the boxes and then loads the current
 * state; from then on a click goes straight to one setter. Updater and reporter are looked up anew
 * at each use and may be absent: the update choices then fall back to the settings, while the
 * usage opt-in has no fallback.
 */
#include "app/PreferencesDialog.h"

#include "qel_tools/core/GSettings.h"
#include "qel_tools/metrics/Metrics.h"
#include "qel_tools/updates/AutoUpdater.h"
#include "ui_PreferencesDialog.h"

namespace vx {

PreferencesDialog::PreferencesDialog(QWidget* parent)
    : QDialog(parent, Qt::Sheet)
    , mUi(std::make_unique<Ui_PreferencesDialog>())
{
    mUi->setupUi(this);
    // Unlike toggled, clicked is not emitted by setChecked, so loading the state in
    // updatePrivacyTab does not write it back through the setters.
    connect(mUi->autoUpdatesCheckBox, &QCheckBox::clicked, this, &PreferencesDialog::setAutoUpdates);
    connect(mUi->includeBetaUpdatesCheckBox, &QCheckBox::clicked, this, &PreferencesDialog::setBetaUpdates);
    connect(mUi->sendStatisticsCheckBox, &QCheckBox::clicked, this, &PreferencesDialog::setSendStatistics);
    updatePrivacyTab();
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::updatePrivacyTab()
{
    const QString userId = GSettings().statisticsUUID();
    Metrics* metrics = Metrics::instance();
    QString agreement = metrics ? metrics->trackingAgreementText(false) : QString();
    // The pattern leaves out the opening bracket, so one replacement turns both the opening and
    // the closing h3 tag into b. Without a reporter the text is empty and neither replacement
    // finds anything.
    agreement.replace(QStringLiteral("h3>"), QStringLiteral("b>"));
    agreement.replace(QStringLiteral("user identifier"),
                      QStringLiteral("user identifier (") + userId + QLatin1Char(')'));
    mUi->trackingDescriptionLabel->setText(agreement);

    const AutoUpdater* updater = theAutoUpdater();
    mUi->autoUpdatesCheckBox->setChecked(updater ? updater->autoUpdatesEnabled() : GSettings().autoUpdatesEnabled());
    mUi->includeBetaUpdatesCheckBox->setChecked(updater ? updater->betaUpdatesEnabled()
                                                        : GSettings().betaUpdatesEnabled());
    mUi->sendStatisticsCheckBox->setChecked(metrics && metrics->trackingEnabled());
    // Without the reporter there is nothing to opt in to.
    mUi->sendStatisticsCheckBox->setEnabled(metrics != nullptr);
}

void PreferencesDialog::setAutoUpdates(bool checked)
{
    if (AutoUpdater* updater = theAutoUpdater())
        updater->setAutoUpdates(checked);
    else
        GSettings().setAutoUpdatesEnabled(checked);
}

void PreferencesDialog::setBetaUpdates(bool checked)
{
    if (AutoUpdater* updater = theAutoUpdater())
        updater->setBetaUpdatesEnabled(checked);
    else
        GSettings().setBetaUpdatesEnabled(checked);
}

void PreferencesDialog::setSendStatistics(bool checked)
{
    if (Metrics* metrics = Metrics::instance())
        metrics->setTrackingEnabled(checked);
}

} // namespace vx
