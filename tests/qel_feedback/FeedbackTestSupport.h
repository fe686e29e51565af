#pragma once

#include "LocalHttpServer.h"

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/core/GTranslationLoader.h"
#include "qel_tools/feedback/FeedbackDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

using namespace vx;

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The application's names, fresh settings, the framework's pictures and an application add-ons object
// whose URL provider reads the feedback address from the settings, pointed at the test's own server.
class FeedbackFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName(QStringLiteral("Vellumix3D"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0"));
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Vellumix3D"));
        QSettings().clear();
        GApplicationAddons::registerFrameworkResources();
        GTranslationLoader::instance()->initLanguage(QStringList{}, false);
        GSettings().setValue(QStringLiteral("services/secureUrl"), QString::fromLatin1(server.base()));
        addons = std::make_unique<GApplicationAddons>(QStringLiteral("Vellumix3D"), QStringLiteral("vx3d"));
    }
    void TearDown() override
    {
        addons.reset();
        QSettings().clear();
    }

    // The path and query every report is posted to.
    static QByteArray feedbackTarget()
    {
        return "/api/feedback?p=Vellumix3D&utm_source=Vellumix3D&lang="
               + QUrl::toPercentEncoding(GTranslationLoader::instance()->languageCode());
    }

    template <typename T>
    static T* child(const QWidget& parent, const char* name)
    {
        T* found = parent.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static QPushButton* sendButton(const FeedbackDialog& dialog)
    {
        const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
        for (QPushButton* button : buttons) {
            if (button->text() == QLatin1String("Send"))
                return button;
        }
        ADD_FAILURE() << "no Send button";
        return nullptr;
    }

    // Whether a message box is up: a box runs no loop of its own, and is answered after the call that
    // opened it has returned.
    static bool boxUp()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* window) {
            return qobject_cast<const QMessageBox*>(window) && window->isVisible();
        });
    }

    // Presses Send as the user does and waits until the answer is in and any box it raised is answered.
    static void pressSend(FeedbackDialog& dialog)
    {
        QTest::mouseClick(sendButton(dialog), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isSending() && !boxUp(); }, 10000));
    }

    LocalHttpServer server;
    std::unique_ptr<GApplicationAddons> addons;
};

// Runs action once on the first modal widget of type T, found from a timer as the user would see it.
template <typename T>
class WhenModal : public QObject
{
public:
    explicit WhenModal(std::function<void(T*)> action)
        : mAction(std::move(action))
    {
        connect(&mTimer, &QTimer::timeout, this, [this] {
            if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget()); widget && widget->isVisible()) {
                mTimer.stop();
                ++mRuns;
                mAction(widget);
            }
        });
        mTimer.start(10);
    }
    int runs() const { return mRuns; }

private:
    std::function<void(T*)> mAction;
    QTimer mTimer;
    int mRuns = 0;
};
