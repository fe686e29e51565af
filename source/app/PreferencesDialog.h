#pragma once

#include <QDialog>

#include <memory>

class Ui_PreferencesDialog;

namespace vx {

// The application-wide preferences: automatic and beta updates, and the opt-in to usage data with the
// text that explains it. Every check box takes effect when it is clicked; "Ok" only closes.
class PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PreferencesDialog(QWidget* parent);
    ~PreferencesDialog() override;

    void updatePrivacyTab();

public slots:
    void setAutoUpdates(bool checked);
    void setBetaUpdates(bool checked);
    void setSendStatistics(bool checked);

private:
    std::unique_ptr<Ui_PreferencesDialog> mUi;
};

} // namespace vx
