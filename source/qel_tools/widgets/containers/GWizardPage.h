#pragma once

#include "qel_tools/widgets/containers/GWizardButtons.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

class QPushButton;

namespace vx {

class GWizard;

// A page of the kit's wizard: its header texts and icon, and its own row of buttons.
class GWizardPage : public QWidget
{
    Q_OBJECT
public:
    explicit GWizardPage(GWizard* wizard);
    ~GWizardPage() override;

    QString title() const { return mTitle; }
    void setTitle(const QString& title) { mTitle = title; }
    QString subTitle() const { return mSubTitle; }
    void setSubTitle(const QString& subTitle) { mSubTitle = subTitle; }
    QString iconName() const { return mIconName; }
    void setIconName(const QString& name) { mIconName = name; }
    QSize iconSize() const { return mIconSize; }
    void setIconSize(const QSize& size) { mIconSize = size; }
    Qt::Alignment iconAlignment() const { return mIconAlignment; }
    void setIconAlignment(Qt::Alignment alignment) { mIconAlignment = alignment; }
    GWizardButtons* buttons() const { return mButtons; }
    GWizard* wizard() const { return mWizard; }
    void setWizard(GWizard* wizard) { mWizard = wizard; }

    QPushButton* addButton(const QString& text);

    // Asked before the wizard gives up; a page with unsaved choices can refuse.
    virtual bool canReject();
    virtual void aboutToShow();

protected slots:
    void next();

private:
    GWizard* mWizard;
    QString mTitle;
    QString mSubTitle;
    QString mIconName;
    QSize mIconSize;
    Qt::Alignment mIconAlignment = Qt::AlignHCenter | Qt::AlignVCenter | Qt::AlignBottom;
    // Guarded: once shown, the row is the wizard's child and may go first.
    QPointer<GWizardButtons> mButtons;
};

} // namespace vx
