// Column captions in the suite's look: one wider than its column shows its
// beginning and an ellipsis, as if that shorter text were the caption.
#include "client_framework/ui/KorvexDefaultVisualManager.h"
#include "platform/ui/UiApplication.h"

#include "tests/support/Screenshots.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

using namespace tw;

// The header of a one-column table showing caption, width pixels wide.
QImage HeaderImage(const QString& caption, int width)
{
    QStandardItemModel model(1, 1);
    model.setHorizontalHeaderItem(0, new QStandardItem(caption));
    QTableView table;
    table.setModel(&model);
    table.horizontalHeader()->resizeSection(0, width);
    table.resize(width + 60, 120);
    table.show();
    QHeaderView* header = table.horizontalHeader();
    return header->grab(QRect(0, 0, width, header->height())).toImage();
}

TEST(HeaderCaption, ATooWideCaptionShowsItsBeginningAndAnEllipsis)
{
    CUiApplication ui{CUiApplication::Mode::Offscreen};
    CKorvexDefaultVisualManager::SetDefaultManager();
    QTableView probe;
    const QFontMetrics metrics(probe.horizontalHeader()->font());
    const QString caption = QStringLiteral("Order Count");
    const int width = metrics.horizontalAdvance(caption) / 2;

    const QImage narrow = HeaderImage(caption, width);
    narrow.save(QString::fromStdString(twtest::ScreenshotPath("header_caption_elided.png")));
    // What the caption becomes in the room the style leaves for it.
    QString shown;
    for (int room = width; room > 0 && shown.isEmpty(); --room) {
        const QString elided = metrics.elidedText(caption, Qt::ElideRight, room);
        if (HeaderImage(elided, width) == narrow) {
            shown = elided;
        }
    }
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Or"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();

    // A caption that fits is drawn as it stands.
    const int wide = metrics.horizontalAdvance(caption) + 40;
    EXPECT_NE(HeaderImage(caption, wide), HeaderImage(metrics.elidedText(caption, Qt::ElideRight, width), wide));
}

} // namespace
