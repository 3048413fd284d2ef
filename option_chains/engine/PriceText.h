// PriceText: reads the price texts of the feed, the grids and the calculator
// ('12 3/8', '125 3' for 125 3/16, '12.375', '-125') into a double and writes
// a double back as the program's standard decimal text. A rejected text
// gives NO_PRICE and, where the rules name one, the reason in `message`.
//
// Accepted notations: a fraction in lowest terms over a power of two up to
// 256, with an optional whole part before a blank; a decimal with at most six
// digits after its point; a whole number, optionally followed by a count of
// sixteenths (1 to 15) after a blank, "-" or "+". Texts longer than the
// parser's limits (63 characters; 20 for a fraction; 10 digits for a whole
// part or numerator) are rejected. A small value record; no other state.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// A missing price, throughout the option chains program.
constexpr double NO_PRICE = -2147483648.0;

// Occurrences of ch in text.
int CountChar(std::string_view text, char ch);

struct PriceText {
    enum Kind { kRejected = -1, kFraction = 0, kDecimal = 1, kWhole = 2 };

    double value = NO_PRICE;
    std::string message;      // why the last text was rejected
    int maxDenominator = 256; // largest fraction denominator accepted

    // value becomes the price of text, or NO_PRICE when it is rejected.
    void Parse(std::string_view text);
    // The standard text of value: "%.4f" without a last "00", "+" in front of
    // a positive value when showPlus is set, empty for NO_PRICE.
    std::string Format(bool showPlus = false) const;
    // The same text written over `text`, reusing its buffer.
    void FormatInto(std::string& text, bool showPlus = false) const;

    // Trims text and decides its kind; the sixteenths form is rewritten in
    // place as a fraction ('125 3' becomes '125 3/16'). kRejected with
    // `message` set where a rule names the reason.
    Kind Classify(std::string& text);
    // The token rules of the kind; may rewrite text and change kind.
    bool CheckTokens(std::string& text, Kind& kind);
    // A power of two from 2 up to maxDenominator.
    bool CheckDenominator(std::string_view token);
};

} // namespace tw
