/*
 * Declares a widget built on parallel lists: a column number picks a mask's check boxes and its
 * hexadecimal field, and a bit number picks a name and a box within a column. The constructor
 * builds the grid, and addColumn then appends further masks on the right.
 */
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QSignalMapper;

namespace vx {

class GCheckBox;
class GLineEdit;

// Edits bit masks side by side: one row per bit, one column per mask, a check box per bit, a
// hexadecimal field per mask and a name for every bit.
class GBitEditor : public QWidget
{
    Q_OBJECT

public:
    GBitEditor(QWidget* parent, int columns, int bits);

    void updateLayout();
    void initColumn(int column);
    void addColumn();
    void setNumBits(int bits);
    void setValue(int column, unsigned int value);
    void setLabels(const QStringList& names);
    void setColumnLabel(int column, const QString& text);

    QGridLayout* gridLayout() const { return mLayout; }
    GLineEdit* hexField(int column) const { return mHexFields.at(column); }
    GCheckBox* checkBox(int column, int bit) const { return mCheckBoxes.at(column).at(bit); }
    GLineEdit* nameEdit(int bit) const { return mNameEdits.at(bit); }
    QLabel* headerLabel(int index) const { return mHeaderLabels.at(index); }

signals:
    // Emitted for changes made through setValue as well as by the user; setValueInBoxes on its own
    // does not emit it, nor does it update the hexadecimal field.
    void valueChanged(int column, unsigned int value);
    void labelsChanged(const QStringList& names);

public slots:
    void allButtonPressed(int column);
    void noneButtonPressed(int column);
    void inverseButtonPressed(int column);
    void bitChanged(int column);
    void labelEdited();
    void lineEditChanged(int column);
    void setValueInBoxes(int column, unsigned int value);
    unsigned int getValueFromBoxes(int column);

private:
    unsigned int fullMask() const;
    QString hexText(unsigned int value) const;

    QGridLayout* mLayout = nullptr;
    int mColumnCount = 0;
    int mBitCount = 0;
    // Index 0 is the header of the name column, so mask column n has its header at n + 1;
    // headerLabel takes this raw index.
    QList<QLabel*> mHeaderLabels;
    QList<GLineEdit*> mNameEdits;
    // The outer index is the column, the inner one the bit, with bit 0 the least significant.
    QList<QList<GCheckBox*>> mCheckBoxes;
    QList<GLineEdit*> mHexFields;
    QSignalMapper* mAllMapper = nullptr;
    QSignalMapper* mNoneMapper = nullptr;
    QSignalMapper* mInverseMapper = nullptr;
    QSignalMapper* mBitMapper = nullptr;
    QSignalMapper* mFieldMapper = nullptr;
};

} // namespace vx
