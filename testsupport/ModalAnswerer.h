#pragma once

#include "ModalWindowWatch.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>

// Watches for modal dialogs as a user would see them (each as it comes on top, see
// vxtest::ModalWindowWatch), records what each showed, and answers them in turn: a message box by the
// text of the button to press, an input dialog by the text to enter ("" cancels it). A box without an
// answer left is closed with its escape button; other modal windows (the dialog under test) are left
// alone and take no answer.
class ModalAnswerer
{
public:
    struct Seen
    {
        QString kind; // "message" or "input"
        QString title;
        QString text;
        QString informativeText;
        QString value; // an input dialog's text as it opened
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        QStringList buttons;   // a message box's button texts
        QString defaultButton; // the text of a message box's default button
        bool hasParent = false;
    };

    ModalAnswerer()
        : mWatch([this](QWidget* modal) {
            handle(modal);
            return true;
        })
    {
    }

    void answer(const QString& reply) { mAnswers.append(reply); }
    const QList<Seen>& seen() const { return mSeen; }

private:
    void handle(QWidget* modal)
    {
        if (!qobject_cast<QMessageBox*>(modal) && !qobject_cast<QInputDialog*>(modal))
            return;
        const QString reply = mAnswers.isEmpty() ? QString() : mAnswers.takeFirst();
        Seen seen;
        seen.title = modal->windowTitle();
        seen.hasParent = modal->parentWidget() != nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.kind = QStringLiteral("message");
            seen.text = box->text();
            seen.informativeText = box->informativeText().trimmed();
            if (box->defaultButton())
                seen.defaultButton = box->defaultButton()->text();
            QAbstractButton* press = box->escapeButton();
            for (QAbstractButton* button : box->buttons()) {
                seen.buttons.append(button->text());
                if (!reply.isEmpty() && button->text() == reply)
                    press = button;
            }
            mSeen.append(seen);
            if (!press && !box->buttons().isEmpty())
                press = box->buttons().constFirst();
            QTest::mouseClick(press, Qt::LeftButton);
        } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            seen.kind = QStringLiteral("input");
            seen.text = input->labelText();
            seen.value = input->textValue();
            seen.echo = input->textEchoMode();
            mSeen.append(seen);
            auto* edit = input->findChild<QLineEdit*>();
            if (reply.isEmpty() || !edit) {
                QTest::keyClick(input, Qt::Key_Escape);
            } else {
                edit->selectAll();
                QTest::keyClicks(edit, reply);
                QTest::keyClick(edit, Qt::Key_Return);
            }
        }
    }

    QStringList mAnswers;
    QList<Seen> mSeen;
    vxtest::ModalWindowWatch mWatch;
};
