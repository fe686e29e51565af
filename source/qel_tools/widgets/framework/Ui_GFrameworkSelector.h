/*
 * Creates the dialog's widgets and layouts and exposes them as public pointers for the code using
 * the form. One call of setupUi builds everything, sets the keyboard order, fills in the texts
 * through retranslateUi and finally connects slots by name. That order matters, as the texts and
 * the name lookup need the widgets to exist. The texts can be refreshed later through
 * retranslateUi alone, which leaves the layouts as they are. The recent-project buttons, the
 * framework list and the logo get no content here.
 */
#pragma once

#include "qel_tools/widgets/containers/GTextButton.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// The framework selector's form, built in code in the shape a form file would give it: a start screen
// with recent projects on the left and the framework list on the right.
class Ui_GFrameworkSelector
{
public:
    // Null until setupUi has run. Widgets and layouts end up in the dialog's object tree and
    // spacers belong to the layout holding them, so this class deletes nothing and the pointers
    // must not be used once the dialog is gone.
    QHBoxLayout* mainLayout = nullptr;
    QWidget* leftSideWidget = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QVBoxLayout* leftLayout = nullptr;
    QVBoxLayout* logoLayout = nullptr;
    QLabel* logoLabel = nullptr;
    QLabel* greetingLabel = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    QVBoxLayout* recentFilesLayout = nullptr;
    QLabel* recentFilesLabel = nullptr;
    GTextButton* recentFile1 = nullptr;
    GTextButton* recentFile2 = nullptr;
    GTextButton* recentFile3 = nullptr;
    GTextButton* recentFile4 = nullptr;
    QSpacerItem* verticalSpacer_2 = nullptr;
    QPushButton* openProjectButton = nullptr;
    QVBoxLayout* rightLayout = nullptr;
    QLabel* selectFrameworkLabel = nullptr;
    QListView* frameworkList = nullptr;
    QLineEdit* filterLineEdit = nullptr;
    QCheckBox* applyDefaultsCheckbox = nullptr;
    QHBoxLayout* rightHorizontalLayout = nullptr;
    GTextButton* createExporterLabel = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* createProjectButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // Call it once, with a non-null dialog that has no layout yet. A second call would overwrite
    // the pointers with new widgets that the layout already installed on the dialog knows nothing
    // of.
    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("GFrameworkSelector"));
        dialog->resize(725, 490);
        mainLayout = new QHBoxLayout(dialog);
        mainLayout->setSpacing(20);
        mainLayout->setObjectName(QStringLiteral("mainLayout"));

        leftSideWidget = new QWidget(dialog);
        leftSideWidget->setObjectName(QStringLiteral("leftSideWidget"));
        leftSideWidget->setMinimumSize(QSize(107, 0));
        verticalLayout_5 = new QVBoxLayout(leftSideWidget);
        verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
        verticalLayout_5->setContentsMargins(0, 0, 0, 0);
        leftLayout = new QVBoxLayout();
        leftLayout->setObjectName(QStringLiteral("leftLayout"));
        logoLayout = new QVBoxLayout();
        logoLayout->setObjectName(QStringLiteral("logoLayout"));
        logoLayout->setContentsMargins(0, 25, 0, 25);
        logoLabel = new QLabel(leftSideWidget);
        logoLabel->setObjectName(QStringLiteral("logoLabel"));
        logoLabel->setAlignment(Qt::AlignCenter);
        logoLayout->addWidget(logoLabel, 0, Qt::AlignHCenter);
        greetingLabel = new QLabel(leftSideWidget);
        greetingLabel->setObjectName(QStringLiteral("greetingLabel"));
        logoLayout->addWidget(greetingLabel);
        leftLayout->addLayout(logoLayout);
        // Takes up the spare height, so the logo stays at the top and the recent projects move to
        // the bottom as the dialog grows.
        verticalSpacer = new QSpacerItem(0, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        leftLayout->addItem(verticalSpacer);
        recentFilesLayout = new QVBoxLayout();
        recentFilesLayout->setSpacing(6);
        recentFilesLayout->setObjectName(QStringLiteral("recentFilesLayout"));
        recentFilesLayout->setContentsMargins(15, 0, 0, 0);
        recentFilesLabel = new QLabel(leftSideWidget);
        recentFilesLabel->setObjectName(QStringLiteral("recentFilesLabel"));
        recentFilesLabel->setMinimumSize(QSize(0, 24));
        recentFilesLayout->addWidget(recentFilesLabel);
        // Addresses of the member pointers, so that one loop can create the buttons and still
        // store each in its own field: i = 0 names its button recentFile1 and stores it in
        // recentFile1. The array length and the loop bound must stay equal.
        GTextButton** recentFiles[] = {&recentFile1, &recentFile2, &recentFile3, &recentFile4};
        for (int i = 0; i < 4; ++i) {
            auto* button = new GTextButton(leftSideWidget);
            button->setObjectName(QStringLiteral("recentFile%1").arg(i + 1));
            button->setFocusPolicy(Qt::StrongFocus);
            recentFilesLayout->addWidget(button);
            *recentFiles[i] = button;
        }
        verticalSpacer_2 = new QSpacerItem(10, 15, QSizePolicy::Minimum, QSizePolicy::Fixed);
        recentFilesLayout->addItem(verticalSpacer_2);
        openProjectButton = new QPushButton(leftSideWidget);
        openProjectButton->setObjectName(QStringLiteral("openProjectButton"));
        // Caps the width at 150 pixels; QWIDGETSIZE_MAX is Qt's value for no limit, so the height
        // stays free.
        openProjectButton->setMaximumSize(QSize(150, QWIDGETSIZE_MAX));
        // Push buttons in a dialog are auto-default unless told otherwise and would take over the
        // Enter key when focused. Switching this off on all three push buttons keeps Enter with
        // createProjectButton.
        openProjectButton->setAutoDefault(false);
        recentFilesLayout->addWidget(openProjectButton);
        leftLayout->addLayout(recentFilesLayout);
        verticalLayout_5->addLayout(leftLayout);
        mainLayout->addWidget(leftSideWidget);

        rightLayout = new QVBoxLayout();
        rightLayout->setSpacing(8);
        rightLayout->setObjectName(QStringLiteral("rightLayout"));
        rightLayout->setContentsMargins(0, 0, 0, 0);
        selectFrameworkLabel = new QLabel(dialog);
        selectFrameworkLabel->setObjectName(QStringLiteral("selectFrameworkLabel"));
        selectFrameworkLabel->setContextMenuPolicy(Qt::NoContextMenu);
        rightLayout->addWidget(selectFrameworkLabel);
        frameworkList = new QListView(dialog);
        frameworkList->setObjectName(QStringLiteral("frameworkList"));
        frameworkList->setViewMode(QListView::ListMode);
        rightLayout->addWidget(frameworkList);
        filterLineEdit = new QLineEdit(dialog);
        filterLineEdit->setObjectName(QStringLiteral("filterLineEdit"));
        rightLayout->addWidget(filterLineEdit);
        applyDefaultsCheckbox = new QCheckBox(dialog);
        applyDefaultsCheckbox->setObjectName(QStringLiteral("applyDefaultsCheckbox"));
        // Ticked before the slots are connected at the end, so a slot connected by name is not
        // called for this change.
        applyDefaultsCheckbox->setChecked(true);
        rightLayout->addWidget(applyDefaultsCheckbox);
        rightHorizontalLayout = new QHBoxLayout();
        rightHorizontalLayout->setObjectName(QStringLiteral("rightHorizontalLayout"));
        createExporterLabel = new GTextButton(dialog);
        createExporterLabel->setObjectName(QStringLiteral("createExporterLabel"));
        rightHorizontalLayout->addWidget(createExporterLabel);
        // Keeps createExporterLabel at the left edge and the two push buttons at the right.
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        rightHorizontalLayout->addItem(horizontalSpacer);
        createProjectButton = new QPushButton(dialog);
        createProjectButton->setObjectName(QStringLiteral("createProjectButton"));
        // Starts disabled, so Enter creates nothing until the code using the form enables it.
        createProjectButton->setEnabled(false);
        createProjectButton->setAutoDefault(false);
        createProjectButton->setDefault(true);
        rightHorizontalLayout->addWidget(createProjectButton);
        cancelButton = new QPushButton(dialog);
        cancelButton->setObjectName(QStringLiteral("cancelButton"));
        cancelButton->setAutoDefault(false);
        rightHorizontalLayout->addWidget(cancelButton);
        rightLayout->addLayout(rightHorizontalLayout);
        mainLayout->addLayout(rightLayout);
        // Stretch factors go by item index: 0 is the left widget, 1 the right layout. At 1 to 2,
        // 600 pixels to share out become 200 and 400, as far as the size limits allow.
        mainLayout->setStretch(0, 1);
        mainLayout->setStretch(1, 2);

        QWidget::setTabOrder(frameworkList, filterLineEdit);
        QWidget::setTabOrder(filterLineEdit, createExporterLabel);
        QWidget::setTabOrder(createExporterLabel, createProjectButton);
        QWidget::setTabOrder(createProjectButton, cancelButton);
        QWidget::setTabOrder(cancelButton, recentFile1);
        QWidget::setTabOrder(recentFile1, recentFile2);
        QWidget::setTabOrder(recentFile2, recentFile4);
        QWidget::setTabOrder(recentFile4, recentFile3);
        QWidget::setTabOrder(recentFile3, openProjectButton);

        retranslateUi(dialog);
        // Connects slots of the dialog named after the pattern on_objectName_signalName. It
        // searches the existing children by object name, so it must follow their creation, and
        // renaming an object cuts off such a slot.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Needs the widgets from setupUi. QLabel::setText replaces whatever the label shows, a pixmap
    // included, so a logo or greeting set by other code is lost on each call and has to be set
    // again.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QString());
        logoLabel->setText(QString());
        // The markers %1 and %2 stay in the text; the code using the form has to fill them after
        // each call, for instance with QString::arg.
        greetingLabel->setText(
            QCoreApplication::translate("GFrameworkSelector", "<p align=\"center\"><b>%1<br/>%2</b></p>"));
        recentFilesLabel->setText(QCoreApplication::translate("GFrameworkSelector", "<b>Recent projects:</b>"));
        openProjectButton->setText(QCoreApplication::translate("GFrameworkSelector", "Open project..."));
        selectFrameworkLabel->setText(
            QCoreApplication::translate("GFrameworkSelector", "<b>Select framework for new project:<b>"));
        filterLineEdit->setPlaceholderText(QCoreApplication::translate("GFrameworkSelector", "Filter"));
        applyDefaultsCheckbox->setText(
            QCoreApplication::translate("GFrameworkSelector", "Update project settings to recommended values"));
        createProjectButton->setText(QCoreApplication::translate("GFrameworkSelector", "Create project"));
        cancelButton->setText(QCoreApplication::translate("GFrameworkSelector", "Cancel"));
    }
};
