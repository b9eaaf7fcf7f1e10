/*
 * Checks that 256 calls to newRandomKey each give 32 lowercase hex digits and that no key repeats.
 */
#include "foundation/random_key.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace velto;

TEST(RandomKeyTest, EveryKeyIsThirtyTwoLowercaseHexDigitsAndNew)
{
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 256; ++i) {
        const QString key = newRandomKey();
        EXPECT_TRUE(hex.match(key).hasMatch()) << key.toStdString();
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 256);
}
