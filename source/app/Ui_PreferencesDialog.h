/*
 * Builds the widgets of the preferences dialog in code and exposes them as plain pointers for the
 * dialog class to wire up. setupUi must run before any member is used: it creates layouts and
 * widgets from the outside in, sets the texts through retranslateUi and then connects the button.
 * Everything ends up owned by the Qt object tree under the dialog, so this class frees nothing and
 * its pointers are valid only while those objects live.
 */
#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

// The form of the preferences dialog: one tab with the update choices and the data-collection opt-in
// under its explanation, and the "Ok" button.
class Ui_PreferencesDialog
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* updatesAndPrivacyTab = nullptr;
    QVBoxLayout* verticalLayout_8 = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QLabel* label_17 = nullptr;
    QVBoxLayout* verticalLayout_9 = nullptr;
    QCheckBox* autoUpdatesCheckBox = nullptr;
    QCheckBox* includeBetaUpdatesCheckBox = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QLabel* trackingDescriptionLabel = nullptr;
    QCheckBox* sendStatisticsCheckBox = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* okButton = nullptr;

    // Expects a fresh dialog: a second call would create a second set of widgets, and Qt would
    // reject another top-level layout.
    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("PreferencesDialog"));
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->resize(573, 568);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        tabWidget = new QTabWidget(dialog);
        tabWidget->setObjectName(QStringLiteral("tabWidget"));
        // Made without a parent; addTab below hands it to the tab widget, which then owns it.
        updatesAndPrivacyTab = new QWidget();
        updatesAndPrivacyTab->setObjectName(QStringLiteral("updatesAndPrivacyTab"));
        verticalLayout_8 = new QVBoxLayout(updatesAndPrivacyTab);
        verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
        // The wide gap of 30 sets the update choices apart from the data-collection block, against
        // 10 and 15 inside the two blocks.
        verticalLayout_8->setSpacing(30);

        // A layout made without a parent gets one when addLayout nests it; the widgets in it are
        // already children of the tab page.
        verticalLayout_6 = new QVBoxLayout();
        verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
        verticalLayout_6->setSpacing(10);
        label_17 = new QLabel(updatesAndPrivacyTab);
        label_17->setObjectName(QStringLiteral("label_17"));
        verticalLayout_6->addWidget(label_17);
        // No spacing is set on this layout, so it takes over the 10 of the layout it is nested in.
        verticalLayout_9 = new QVBoxLayout();
        verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
        autoUpdatesCheckBox = checkBox(updatesAndPrivacyTab, "autoUpdatesCheckBox");
        verticalLayout_9->addWidget(autoUpdatesCheckBox);
        includeBetaUpdatesCheckBox = checkBox(updatesAndPrivacyTab, "includeBetaUpdatesCheckBox");
        verticalLayout_9->addWidget(includeBetaUpdatesCheckBox);
        verticalLayout_6->addLayout(verticalLayout_9);
        verticalLayout_8->addLayout(verticalLayout_6);

        verticalLayout_5 = new QVBoxLayout();
        verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
        verticalLayout_5->setSpacing(15);
        trackingDescriptionLabel = new QLabel(updatesAndPrivacyTab);
        trackingDescriptionLabel->setObjectName(QStringLiteral("trackingDescriptionLabel"));
        trackingDescriptionLabel->setWordWrap(true);
        trackingDescriptionLabel->setOpenExternalLinks(true);
        verticalLayout_5->addWidget(trackingDescriptionLabel);
        sendStatisticsCheckBox = checkBox(updatesAndPrivacyTab, "sendStatisticsCheckBox");
        verticalLayout_5->addWidget(sendStatisticsCheckBox);
        // Takes up the spare height, so that the contents stay at the top of the tab.
        verticalLayout_5->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
        verticalLayout_8->addLayout(verticalLayout_5);
        // The title stays empty here because retranslateUi sets it, finding the tab by its page.
        tabWidget->addTab(updatesAndPrivacyTab, QString());
        verticalLayout->addWidget(tabWidget);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        // Takes up the spare width, which pushes the button to the end of the row.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        okButton = new QPushButton(dialog);
        okButton->setObjectName(QStringLiteral("okButton"));
        okButton->setMinimumWidth(100);
        horizontalLayout->addWidget(okButton, 0, Qt::AlignBottom);
        verticalLayout->addLayout(horizontalLayout);

        // Comes after all widgets are made, since it dereferences them.
        retranslateUi(dialog);
        QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
        tabWidget->setCurrentIndex(0);
        // Finds children by object name, so the names must be set by now. It connects only slots
        // named in the on_object_signal pattern, and PreferencesDialog declares none; its
        // connections are made by hand.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Calling this again, say after a language change, also puts the placeholder back into the
    // description label, so updatePrivacyTab has to follow.
    void retranslateUi(QDialog* dialog)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("PreferencesDialog", text); };
        dialog->setWindowTitle(tr("Preferences"));
        label_17->setText(tr("<b>Vellumix3D updates</b>"));
        autoUpdatesCheckBox->setText(tr("Automatically check for updates"));
        includeBetaUpdatesCheckBox->setText(tr("Include beta updates (always enabled for beta versions)"));
        trackingDescriptionLabel->setText(tr("TextLabel"));
        sendStatisticsCheckBox->setText(tr("Enable data collection"));
        // The doubled ampersand shows as a single one; a lone one would mark a shortcut key.
        tabWidget->setTabText(tabWidget->indexOf(updatesAndPrivacyTab), tr("Updates && Privacy"));
        okButton->setText(tr("Ok"));
    }

private:
    // StrongFocus lets the box take the focus by the Tab key as well as by a click.
    static QCheckBox* checkBox(QWidget* parent, const char* name)
    {
        auto* box = new QCheckBox(parent);
        box->setObjectName(QString::fromLatin1(name));
        box->setFocusPolicy(Qt::StrongFocus);
        return box;
    }
};
