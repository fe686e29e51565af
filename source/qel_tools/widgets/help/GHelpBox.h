#pragma once

#include "qel_tools/widgets/help/GHelpItem.h"

#include <QButtonGroup>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace vx {

class GSerializable;

// Shows one help item as a coloured strip: the message, a button per solution and a close button
// that silences the item or offers to ignore it in the document or always.
class GHelpBox : public QWidget
{
    Q_OBJECT

public:
    GHelpBox(const GHelpItem& item, QPointer<GSerializable> file, QWidget* parent);

    // The strip's style sheet for a kind of help item, in the current appearance.
    static QString helpBoxStyle(int type);

public slots:
    void ignoreInFile();
    void ignoreGlobal();
    void solutionButtonClicked(int id);
    void closeClicked();
    void linkActivated(const QString& url);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GHelpItem mItem;
    QPointer<GSerializable> mFile;
    QButtonGroup mButtons;
    QHBoxLayout* mLayout;
};

} // namespace vx
