#include "platform/decimals.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace Decimals {

namespace {

constexpr int kSignificant = 15; // what a spreadsheet shows of a number at most
constexpr int kMaxPlaces = 15;

// A magnitude as decimal digits d1 d2 … with d1 in the place 10^exponent.
struct DecimalDigits {
    std::string digits;
    int exponent = 0;
};

// The shortest digits that read back as the same double.
DecimalDigits shortestDigits(double magnitude)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string text(buffer, result.ptr);
    const std::size_t e = text.find('e');
    DecimalDigits out;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            out.digits += text[i];
    out.exponent = std::stoi(text.substr(e + 1));
    return out;
}

// Keeps the first `keep` digits, rounding half away from zero on the rest
// (the digits are a magnitude: up is away from zero). keep <= 0 leaves
// only what rounds up into the place before the first digit, or nothing.
void roundTo(DecimalDigits &d, int keep)
{
    if (keep >= int(d.digits.size()))
        return;
    const bool up = keep >= 0 && d.digits[std::size_t(keep)] >= '5';
    if (keep <= 0) {
        d.digits.assign(up ? 1 : 0, '1');
        d.exponent += up ? 1 : 0;
        return;
    }
    d.digits.resize(std::size_t(keep));
    if (!up)
        return;
    int i = keep - 1;
    while (i >= 0 && d.digits[std::size_t(i)] == '9')
        d.digits[std::size_t(i--)] = '0';
    if (i >= 0) {
        ++d.digits[std::size_t(i)];
    } else {
        d.digits.insert(d.digits.begin(), '1');
        d.digits.pop_back();
        ++d.exponent;
    }
}

// The digit of the place 10^place, 0 outside the digits held.
char digitAt(const DecimalDigits &d, int place)
{
    const int i = d.exponent - place;
    return i >= 0 && i < int(d.digits.size()) ? d.digits[std::size_t(i)] : '0';
}

} // namespace

int places(const QString &format)
{
    const qsizetype dot = format.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    int n = 0;
    for (qsizetype i = dot + 1; i < format.size(); ++i)
        if (format[i] == QLatin1Char('0') || format[i] == QLatin1Char('#'))
            ++n;
    return n;
}

bool holds(double value, int places)
{
    return std::fabs(value) < std::pow(10.0, kSignificant - std::clamp(places, 0, kMaxPlaces));
}

QString fixed(double value, int places)
{
    if (!std::isfinite(value))
        return QString::number(value);
    places = std::clamp(places, 0, kMaxPlaces);
    DecimalDigits d = value == 0 ? DecimalDigits{"0", 0} : shortestDigits(std::fabs(value));
    roundTo(d, kSignificant);
    roundTo(d, d.exponent + 1 + places);
    const bool zero = d.digits.find_first_not_of('0') == std::string::npos;

    std::string out;
    if (value < 0 && !zero)
        out += '-';
    for (int place = std::max(d.exponent, 0); place >= 0; --place)
        out += digitAt(d, place);
    if (places > 0) {
        out += '.';
        for (int place = -1; place >= -places; --place)
            out += digitAt(d, place);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace Decimals
