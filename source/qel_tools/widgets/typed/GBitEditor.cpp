/*
 * Builds a grid in which a mask column has check boxes, a hexadecimal field and three buttons, and
 * carries a change made in one of them over to the others. The check boxes hold the value: it is
 * read back from them, and typed text is parsed into them. Signal mappers let the columns share
 * one handler per kind of control by passing it the column number. The buttons go through
 * setValue, while clicks on boxes and typing have handlers of their own; these paths end in
 * valueChanged.
 */
#include "qel_tools/widgets/typed/GBitEditor.h"

#include "qel_tools/widgets/typed/GCheckBox.h"
#include "qel_tools/widgets/validation/GLineEdit.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalMapper>
#include <QToolButton>

namespace vx {

GBitEditor::GBitEditor(QWidget* parent, int columns, int bits)
    : QWidget(parent)
    , mColumnCount(columns)
    , mBitCount(bits)
{
    mLayout = new QGridLayout();
    mLayout->setSpacing(1);
    mLayout->setColumnStretch(0, 10);
    setLayout(mLayout);
    mAllMapper = new QSignalMapper(this);
    mNoneMapper = new QSignalMapper(this);
    mInverseMapper = new QSignalMapper(this);
    mBitMapper = new QSignalMapper(this);
    mFieldMapper = new QSignalMapper(this);
    connect(mAllMapper, &QSignalMapper::mappedInt, this, &GBitEditor::allButtonPressed);
    connect(mNoneMapper, &QSignalMapper::mappedInt, this, &GBitEditor::noneButtonPressed);
    connect(mInverseMapper, &QSignalMapper::mappedInt, this, &GBitEditor::inverseButtonPressed);
    connect(mBitMapper, &QSignalMapper::mappedInt, this, &GBitEditor::bitChanged);
    connect(mFieldMapper, &QSignalMapper::mappedInt, this, &GBitEditor::lineEditChanged);
    updateLayout();
}

unsigned int GBitEditor::fullMask() const
{
    // A bit count other than 32 is treated as 16 here, and likewise in hexText and for the limits
    // of the field.
    return mBitCount == 32 ? 0xFFFFFFFFu : 0xFFFFu;
}

QString GBitEditor::hexText(unsigned int value) const
{
    // Pads with zeros to the full width of the mask, so 10 becomes "000a" with 16 bits and
    // "0000000a" with 32.
    return QStringLiteral("%1").arg(value, mBitCount == 32 ? 8 : 4, 16, QLatin1Char('0'));
}

void GBitEditor::updateLayout()
{
    auto* nameHeader = new QLabel(tr("Bit's name"), this);
    mLayout->addWidget(nameHeader, 0, 0);
    mHeaderLabels.append(nameHeader);
    for (int bit = 0; bit < mBitCount; ++bit) {
        auto* edit = new GLineEdit(this);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        mLayout->addWidget(edit, bit + 1, 0);
        connect(edit, &QLineEdit::editingFinished, this, &GBitEditor::labelEdited);
        mNameEdits.append(edit);
    }
    // Row 0 holds the headers and bit n stands in row n + 1. With 16 bits the names fill rows 1 to
    // 16, the hexadecimal field is in row 18 and the buttons are in rows 20 to 22; the rows
    // between stay empty.
    mLayout->addWidget(new QLabel(tr("value (hex)"), this), mBitCount + 2, 0);
    for (int column = 0; column < mColumnCount; ++column)
        initColumn(column);
    setLabels(QStringList());
}

void GBitEditor::initColumn(int column)
{
    const int gridColumn = column + 1;
    auto* header = new QLabel(this);
    // The Ignored policy keeps a long column label from widening its column.
    header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    header->setAlignment(Qt::AlignCenter);
    mLayout->addWidget(header, 0, gridColumn);
    mLayout->setColumnStretch(gridColumn, 5);
    mHeaderLabels.append(header);

    QList<GCheckBox*> boxes;
    for (int bit = 0; bit < mBitCount; ++bit) {
        auto* box = new GCheckBox(this);
        mLayout->addWidget(box, bit + 1, gridColumn, Qt::AlignCenter);
        // The clicked signal comes from the user only, not from setChecked, so setValueInBoxes can
        // change boxes without running bitChanged for each one.
        connect(box, &QCheckBox::clicked, mBitMapper, qOverload<>(&QSignalMapper::map));
        mBitMapper->setMapping(box, column);
        boxes.append(box);
    }
    mCheckBoxes.append(boxes);

    auto* field = new GLineEdit(this);
    const bool wide = mBitCount == 32;
    field->setMinMaxValue(wide ? QStringLiteral("ffffffff") : QStringLiteral("ffff"),
                          wide ? QStringLiteral("DDDDDDDD") : QStringLiteral("DDDD"));
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    field->setText(hexText(0));
    mLayout->addWidget(field, mBitCount + 2, gridColumn);
    connect(field, &QLineEdit::textEdited, mFieldMapper, qOverload<>(&QSignalMapper::map));
    mFieldMapper->setMapping(field, column);
    mHexFields.append(field);

    const struct
    {
        QString text;
        QSignalMapper* mapper;
    } buttons[] = {{tr("All"), mAllMapper}, {tr("None"), mNoneMapper}, {tr("Inv."), mInverseMapper}};
    int row = mBitCount + 4;
    for (const auto& entry : buttons) {
        auto* button = new QToolButton(this);
        button->setText(entry.text);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        mLayout->addWidget(button, row++, gridColumn);
        connect(button, &QToolButton::clicked, entry.mapper, qOverload<>(&QSignalMapper::map));
        entry.mapper->setMapping(button, column);
    }
}

void GBitEditor::addColumn()
{
    // The old count is the index of the new column: with columns 0 and 1 present, 2 is passed and
    // the count then becomes 3. The lists are appended to, so this order keeps their positions
    // equal to the column numbers.
    initColumn(mColumnCount);
    ++mColumnCount;
}

void GBitEditor::setNumBits(int bits)
{
    mBitCount = bits;
}

void GBitEditor::setValue(int column, unsigned int value)
{
    // An unchanged value ends here without a signal, which also covers setting 0 on a fresh
    // column.
    if (getValueFromBoxes(column) == value)
        return;
    setValueInBoxes(column, value);
    mHexFields.at(column)->setText(hexText(value));
    emit valueChanged(column, value);
}

void GBitEditor::setValueInBoxes(int column, unsigned int value)
{
    const QList<GCheckBox*>& boxes = mCheckBoxes.at(column);
    // The limit of 32 keeps the shift within the width of the value, as a larger shift would be
    // undefined. A value of 5 checks boxes 0 and 2 and unchecks the others.
    for (int bit = 0; bit < boxes.size() && bit < 32; ++bit)
        boxes.at(bit)->setChecked((value >> bit) & 1u);
}

unsigned int GBitEditor::getValueFromBoxes(int column)
{
    unsigned int value = 0;
    const QList<GCheckBox*>& boxes = mCheckBoxes.at(column);
    for (int bit = 0; bit < boxes.size() && bit < 32; ++bit) {
        if (boxes.at(bit)->checkState() == Qt::Checked)
            value |= 1u << bit;
    }
    return value;
}

void GBitEditor::setLabels(const QStringList& names)
{
    // Bits beyond the end of the list get a default name: with two names given, the third field
    // shows "bit_2".
    for (int bit = 0; bit < mNameEdits.size(); ++bit)
        mNameEdits.at(bit)->setText(bit < names.size() ? names.at(bit) : QStringLiteral("bit_%1").arg(bit));
}

void GBitEditor::setColumnLabel(int column, const QString& text)
{
    mHeaderLabels.at(column + 1)->setText(text);
}

void GBitEditor::labelEdited()
{
    QStringList names;
    for (const GLineEdit* edit : mNameEdits)
        names.append(edit->text());
    emit labelsChanged(names);
}

void GBitEditor::allButtonPressed(int column)
{
    setValue(column, fullMask());
}

void GBitEditor::noneButtonPressed(int column)
{
    setValue(column, 0);
}

void GBitEditor::inverseButtonPressed(int column)
{
    // The complement flips all 32 bits, so the mask cuts off those without a box: with 16 bits,
    // 0x00f0 becomes 0xffffff0f and then 0xff0f.
    setValue(column, fullMask() & ~getValueFromBoxes(column));
}

void GBitEditor::bitChanged(int column)
{
    // The boxes have already changed when this runs, so setValue would find the value equal and
    // return; the field and the signal are therefore handled here.
    const unsigned int value = getValueFromBoxes(column);
    mHexFields.at(column)->setText(hexText(value));
    emit valueChanged(column, value);
}

void GBitEditor::lineEditChanged(int column)
{
    bool ok = false;
    unsigned int value = mHexFields.at(column)->text().toUInt(&ok, 16);
    // Text that is empty or not hexadecimal counts as 0 and unchecks the column, while "1f" checks
    // bits 0 to 4. The field itself is not rewritten, so the user's typing is left undisturbed.
    if (!ok)
        value = 0;
    setValueInBoxes(column, value);
    emit valueChanged(column, value);
}

} // namespace vx
