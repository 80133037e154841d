#include "utilities/Formatting.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace vl;

namespace {

const QString cedi = QString(QChar(0x20B5));

struct MoneyCase {
    double amount;
    QString text;
};

// Money text, including the display rounding (half to even on the shortest decimal form), the minus
// taken from the unrounded amount, and carries that reach the grouping.
const std::vector<MoneyCase> moneyCases = {
    {1234.5, cedi + "1,234.50"},
    {-3, "-" + cedi + "3.00"},
    {0, cedi + "0.00"},
    {-0.0, cedi + "0.00"},
    {0.5, cedi + "0.50"},
    {1000000, cedi + "1,000,000.00"},
    {-1234.567, "-" + cedi + "1,234.57"},
    {-0.004, "-" + cedi + "0.00"},
    {-0.005, "-" + cedi + "0.00"},
    {2.675, cedi + "2.68"},
    {1.005, cedi + "1.00"},
    {1.015, cedi + "1.02"},
    {10.125, cedi + "10.12"},
    {0.125, cedi + "0.12"},
    {0.135, cedi + "0.14"},
    {999.995, cedi + "1,000.00"},
    {999999.999, cedi + "1,000,000.00"},
    {100, cedi + "100.00"},
    {123456, cedi + "123,456.00"},
    {1234567.891, cedi + "1,234,567.89"},
    {1e20, cedi + "100,000,000,000,000,000,000.00"},
    {5e-324, cedi + "0.00"},
};

struct QuantityCase {
    double quantity;
    QString text;
};

const std::vector<QuantityCase> quantityCases = {
    {12, "12"},
    {-3, "-3"},
    {1500, "1500"},
    {1234.5, "1234.5"},
    {2.5, "2.5"},
    {0.125, "0.125"},
    {1.10, "1.1"},
    {2.3456, "2.346"},
    {2.0004, "2"},
    {1.0015, "1.002"},
    {0.0001, "0"},
    {-0.0004, "-0"},
    {-0.0, "0"},
    {0.7 + 0.2 + 0.1, "1"},
    {9007199254740992.0, "9007199254740992"},
    {-9223372036854775808.0, "-9223372036854775808"},
    // Whole numbers beyond the 64-bit range print in plain notation rather than overflowing a conversion.
    {9223372036854775808.0, "9223372036854775808"},
    {1e20, "100000000000000000000"},
    {-1e20, "-100000000000000000000"},
    {std::numeric_limits<double>::infinity(), "inf"},
};

struct ParseCase {
    QString text;
    std::optional<double> value;
};

const std::vector<ParseCase> parseCases = {
    {cedi + "1,234.50", 1234.5},
    {"GH" + cedi + " 20", 20},
    {"GHS 1 000", 1000},
    {"  12.5  ", 12.5},
    {"\t12.5\t", 12.5},
    {QString(QChar(0x00A0)) + "7" + QChar(0x00A0), 7},
    {"-5", -5},
    {"+5", 5},
    {cedi + "-5", -5},
    {"1e3", 1000},
    {".5", 0.5},
    {"5.", 5},
    {"0x1.8p1", 3},
    {"12,50", 1250},
    {"12 .5", 12.5},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"GHS", std::nullopt},
    {" , ", std::nullopt},
    {"abc", std::nullopt},
    {"ghs 5", std::nullopt},
    {"1 000\n", std::nullopt},
    {"\n5", std::nullopt},
    {"1\t000", std::nullopt},
    {"GHS\t5", std::nullopt},
    {"1.2.3", std::nullopt},
    {"--5", std::nullopt},
    {"+-5", std::nullopt},
    {"e3", std::nullopt},
    {"5e", std::nullopt},
    {"0x", std::nullopt},
    {"nan", std::nullopt},
    {"NaN", std::nullopt},
    {"inf", std::nullopt},
    {"-inf", std::nullopt},
    {"infinity", std::nullopt},
    {"1e999", std::nullopt},
    {"-1e999", std::nullopt},
    {"0x1p99999", std::nullopt},
    {"1e-999", std::nullopt},
    {QString::fromUtf8("\xd9\xa1\xd9\xa2"), std::nullopt}, // Arabic-Indic digits are not C syntax
};

QString describe(const std::optional<double>& value) {
    return value ? QString::number(*value, 'g', 17) : QStringLiteral("absent");
}

// Restores the C library's locale when a test ends, however it ends.
class CLocaleGuard {
public:
    CLocaleGuard() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~CLocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
};

// Restores Qt's default locale when a test ends.
class QLocaleGuard {
public:
    QLocaleGuard() : saved_(QLocale()) {}
    ~QLocaleGuard() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

} // namespace

TEST(CurrencyFormat, WritesCediTextWithGroupingAndHalfEvenDisplayRounding) {
    for (const auto& c : moneyCases)
        EXPECT_EQ(Currency::format(c.amount), c.text) << "amount " << QString::number(c.amount, 'g', 17).toStdString();
}

TEST(CurrencyFormat, IgnoresTheUsersLocale) {
    QLocaleGuard guard;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Currency::format(1234.5), cedi + "1,234.50");
    EXPECT_EQ(Quantity::format(1234.5), "1234.5");
}

TEST(RoundToCents, RoundsHalvesAwayFromZeroUnlikeTheDisplay) {
    // Arithmetic rounds the binary product x * 100; the display rounds the decimal the user sees.
    struct Case {
        double amount;
        double cents;
        QString shown;
    };
    const std::vector<Case> cases = {
        {2.675, 2.68, cedi + "2.68"},     // 267.5 after the product: away from zero
        {1.005, 1.00, cedi + "1.00"},     // 100.49999999999999: down
        {1.015, 1.01, cedi + "1.02"},     // down for arithmetic, half to even (up) for display
        {10.125, 10.13, cedi + "10.12"},  // exact half: away from zero vs. to even
        {-0.005, -0.01, "-" + cedi + "0.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundToCents(c.amount), c.cents) << c.amount;
        EXPECT_EQ(Currency::format(c.amount), c.shown) << c.amount;
    }
}

TEST(QuantityFormat, WritesWholeNumbersBareAndOthersWithUpToThreeDecimals) {
    for (const auto& c : quantityCases)
        EXPECT_EQ(Quantity::format(c.quantity), c.text) << "quantity " << QString::number(c.quantity, 'g', 17).toStdString();
}

TEST(FixedTwoDecimals, RoundsTheExactBinaryValueAsCsPercentTwoF) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {4.125, "4.12"},       // exactly halfway in binary: to even, as "%.2f" does
        {0.375, "0.38"},       // halfway, to even upwards
        {2.675, "2.67"},       // the double lies just below 2.675
        {1.005, "1.00"},       // and just below 1.005
        {4.135, "4.13"},
        {-1.125, "-1.12"},
        {-0.0, "0.00"},
        {0, "0.00"},
        {1234567.891, "1234567.89"},   // no grouping
        {1e21, "1000000000000000000000.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fixed::twoDecimals(c.value), c.text) << QString::number(c.value, 'g', 17).toStdString();
}

TEST(MoneyParse, ReadsTypedAmountsAndRefusesEverythingElse) {
    for (const auto& c : parseCases)
        EXPECT_EQ(Money::parse(c.text), c.value)
            << "text \"" << c.text.toStdString() << "\" gave " << describe(Money::parse(c.text)).toStdString();
}

TEST(MoneyParse, KeepsTheSignOfNegativeZero) {
    const auto value = Money::parse("-0");
    ASSERT_TRUE(value);
    EXPECT_TRUE(std::signbit(*value));
}

// QApplication takes the C library's locale from the environment, so a German desktop must not turn
// "1.5" into a different amount or change any money or quantity text.
TEST(Formatting, IsTheSameUnderAGermanCLocale) {
    std::vector<QString> moneyBefore, quantityBefore, parseBefore;
    for (const auto& c : moneyCases) moneyBefore.push_back(Currency::format(c.amount));
    for (const auto& c : quantityCases) quantityBefore.push_back(Quantity::format(c.quantity));
    for (const auto& c : parseCases) parseBefore.push_back(describe(Money::parse(c.text)));

    CLocaleGuard guard;
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/install-deps installs the de_DE.UTF-8 locale";
    ASSERT_STREQ(std::localeconv()->decimal_point, ","); // the locale really changes C number syntax

    for (std::size_t i = 0; i < moneyCases.size(); ++i) EXPECT_EQ(Currency::format(moneyCases[i].amount), moneyBefore[i]);
    for (std::size_t i = 0; i < quantityCases.size(); ++i)
        EXPECT_EQ(Quantity::format(quantityCases[i].quantity), quantityBefore[i]);
    for (std::size_t i = 0; i < parseCases.size(); ++i)
        EXPECT_EQ(describe(Money::parse(parseCases[i].text)), parseBefore[i]) << parseCases[i].text.toStdString();
    EXPECT_EQ(Money::parse("1,5"), 15.0);
    EXPECT_EQ(Money::parse("1.5"), 1.5);
}

TEST(PercentText, WritesUpToTwoDecimalsWithoutGrouping) {
    QLocaleGuard guard;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        double rate;
        QString text;
    };
    const std::vector<Case> cases = {
        {0.15, "15%"},       {0.025, "2.5%"},     {0.175, "17.5%"},   {0, "0%"},
        {1.0 / 3, "33.33%"}, {2.0 / 3, "66.67%"}, {12.5, "1250%"},    {0.12345, "12.34%"},
        {0.00125, "0.12%"},  {0.999999, "100%"},  {0.00005, "0%"},    {-0.15, "-15%"},
        {-0.00001, "0%"},    {-0.0, "0%"},        {1000, "100000%"},
    };
    for (const auto& c : cases) EXPECT_EQ(Currency::percentText(c.rate), c.text) << c.rate;
}

TEST(PercentText, FollowsTheUsersDecimalMark) {
    QLocaleGuard guard;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Currency::percentText(0.175), "17,5%");
    EXPECT_EQ(Currency::percentText(1.0 / 3), "33,33%");
    EXPECT_EQ(Currency::percentText(12.5), "1250%"); // no German grouping dot
    EXPECT_EQ(Currency::percentText(0.15), "15%");

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(Currency::percentText(0.175), "17.5%");
    EXPECT_EQ(Currency::percentText(12.5), "1250%");
}
