// The four choices of a quote export ("Quote Data Options"): append to or
// overwrite the file, comma or tab between values, a line of column
// headers, and the values themselves or link formulas.
#pragma once

namespace tw::watchlist {

struct sQuoteDataOptions {
    int fileMode = 0;      // 0 append, 1 overwrite
    int delimiter = 0;     // 0 comma, 1 tab
    int columnHeaders = 1; // 1: a first line of column names
    int exportKind = 0;    // 0 data, 1 link formulas
};

} // namespace tw::watchlist
