/*
 * Sends competitor ids and names through the MIME data of the two drag objects and reads them back
 * with the static fromMime, which yields an empty optional for anything it refuses. Each kind has
 * its own format and rejects the other's. The payload starts with the id of the process that wrote
 * it, and the last test builds that payload by hand to show that only data from this process is
 * accepted.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <memory>

#include "controls/TCompetitorDragObject.h"
#include "controls/TEditableListView.h"

TEST(DragObjects, RegisteredCompetitorsSurviveTheMimeTrip) {
  // A negative id and a name left null must both survive the trip, in their original positions.
  TCompetitorDragObject data({7, -3, 12}, {QStringLiteral("Иванов"), QString(), QStringLiteral("Петров")});
  const auto back = TCompetitorDragObject::fromMime(&data);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->ids, (std::vector<std::int32_t>{7, -3, 12}));
  EXPECT_EQ(back->names, (QStringList{QStringLiteral("Иванов"), QString(), QStringLiteral("Петров")}));
  // The other kind is not recognised.
  EXPECT_FALSE(TFreeCompetitorDragObject::fromMime(&data).has_value());
}

TEST(DragObjects, FreeCompetitorsCarryWhetherTheyCameFromTheRunList) {
  for (bool fromList : {false, true}) {
    TEditableListView list;
    // Only the first argument differs between the two passes: a list gives fromRunList true,
    // nullptr gives false.
    TFreeCompetitorDragObject data(fromList ? &list : nullptr, {-1, 4}, {QStringLiteral("А"), QStringLiteral("Б")});
    const auto back = TFreeCompetitorDragObject::fromMime(&data);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->fromRunList, fromList);
    EXPECT_EQ(back->ids, (std::vector<std::int32_t>{-1, 4}));
    EXPECT_EQ(back->names.size(), 2);
    EXPECT_FALSE(TCompetitorDragObject::fromMime(&data).has_value());
  }
}

TEST(DragObjects, ForeignOrDamagedDataIsRefused) {
  QMimeData plain;
  plain.setText(QStringLiteral("7"));
  EXPECT_FALSE(TCompetitorDragObject::fromMime(&plain).has_value());
  EXPECT_FALSE(TCompetitorDragObject::fromMime(nullptr).has_value());
  QMimeData damaged;
  // The length is given because the first byte is zero, and without it the array would end there
  // and be empty. Three bytes are also too few for the eight-byte process id that leads the
  // payload.
  damaged.setData(TCompetitorDragObject::mimeFormat(), QByteArray("\x00\x7f\xff", 3));
  EXPECT_FALSE(TCompetitorDragObject::fromMime(&damaged).has_value());
  // Ids and names of different lengths are refused too.
  TCompetitorDragObject uneven({1, 2}, {QStringLiteral("А")});
  EXPECT_FALSE(TCompetitorDragObject::fromMime(&uneven).has_value());
}

// The same fields as a second copy of the program writes them: another process's stamp.
TEST(DragObjects, DataWrittenByAnotherProcessIsRefused) {
  for (const QString& format : {TCompetitorDragObject::mimeFormat(), TFreeCompetitorDragObject::mimeFormat()}) {
    SCOPED_TRACE(format.toStdString());
    // Writes the fields in the order both formats expect. The casts matter: QDataStream stores no
    // type information, so a value of another width would shift everything after it.
    const auto written = [&](qint64 process) {
      QByteArray bytes;
      QDataStream out(&bytes, QIODevice::WriteOnly);
      out << process << false << static_cast<qint32>(1) << static_cast<qint32>(3) << QStringList{QStringLiteral("Z")};
      auto data = std::make_unique<QMimeData>();
      data->setData(format, bytes);
      return data;
    };
    // fromMime is static in each class, so the reader has to be chosen by the format. The
    // temporary QMimeData passed below lives until the end of the full expression, long enough for
    // this call.
    const auto read = [&](const QMimeData& data) {
      return format == TCompetitorDragObject::mimeFormat() ? TCompetitorDragObject::fromMime(&data).has_value()
                                                           : TFreeCompetitorDragObject::fromMime(&data).has_value();
    };
    EXPECT_TRUE(read(*written(QCoreApplication::applicationPid()))) << "this process's own";
    // The bytes differ from the accepted ones only in the process id, so that alone can cause the
    // refusal. A neighbouring id and 0 are both tried.
    EXPECT_FALSE(read(*written(QCoreApplication::applicationPid() + 1)));
    EXPECT_FALSE(read(*written(0)));
  }
}
