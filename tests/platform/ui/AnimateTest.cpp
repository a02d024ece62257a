// The animation box: only the wait animation loads; its frames turn the
// wheel (each frame draws differently, the eighth comes back to the first);
// a box without an animation cannot start.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/Graphics.h"

namespace {

QImage Drawn(TAnimate& A) { return A.Handle()->grab().toImage(); }

TEST(Animate, OnlyTheWaitAnimationLoadsAndItsFramesTurn) {
    Application->Initialize();
    TForm form(nullptr);
    auto* a = new TAnimate(&form);
    a->SetParent(&form);
    form.Show();
    EXPECT_EQ(a->FrameCount(), 0);
    EXPECT_THROW(a->SetActive(true), EInvalidGraphic);
    for (const char* name : {"", "ZQ7OPPRX", "zq7oppro", "../ZQ7OPPRO"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(a->SetResName(name), EInvalidGraphic);
        EXPECT_EQ(a->ResName(), "");
    }
    const QImage empty = Drawn(*a);
    a->SetResName(kWaitAnimationName);
    a->SetActive(true);
    EXPECT_TRUE(a->Active());
    ASSERT_EQ(a->FrameCount(), 8);
    std::vector<QImage> frames;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a->Frame(), i);
        frames.push_back(Drawn(*a));
        EXPECT_NE(frames.back(), empty);
        a->Step();
    }
    EXPECT_EQ(a->Frame(), 0);
    EXPECT_EQ(Drawn(*a), frames[0]);
    for (int i = 1; i < 8; ++i) EXPECT_NE(frames[static_cast<size_t>(i)], frames[static_cast<size_t>(i - 1)]) << i;
    a->SetActive(false);
    EXPECT_FALSE(a->Active());
}

// A window built on Qt directly gets the animation running at its place.
TEST(Animate, WaitAnimationOnAPlainWidget) {
    Application->Initialize();
    QWidget host;
    auto a = NewWaitAnimation(&host, 10, 12);
    EXPECT_EQ(a->Handle()->parentWidget(), &host);
    EXPECT_EQ(a->Handle()->geometry(), QRect(10, 12, 32, 32));
    EXPECT_EQ(a->ResName(), kWaitAnimationName);
    EXPECT_TRUE(a->Active());
    a.reset();
    EXPECT_TRUE(host.children().isEmpty());
}

}  // namespace
