#pragma once

#include "qel_tools/widgets/GIcon.h"

#include <QDialog>

class QLabel;
class QTextBrowser;

// The form of the About box: absolute positions over the background picture.
class Ui_About
{
public:
    void setupUi(QDialog* about);

    QTextBrowser* textBrowser = nullptr;
    QLabel* label = nullptr;
};

// The About box: a fixed-size window whose background is the product picture, the version written
// over it, and a framed credits text whose links open in the browser.
class About : public QDialog
{
    Q_OBJECT

public:
    explicit About(QWidget* parent);
    ~About() override;

    QTextBrowser* textBrowser() const { return mUi->textBrowser; }
    QLabel* versionLabel() const { return mUi->label; }

    // The version label's x position for the maker's programs; others keep the designed position.
    static int versionLabelX(const QString& applicationName);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_About* mUi;
    GIcon mBackground;
};
