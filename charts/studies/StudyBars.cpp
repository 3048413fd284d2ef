/*
 * Supplies one shared default record, built on the first call.
 */
#include "charts/studies/StudyBars.h"

namespace tw::charts {

const sTICK& CStudyBars::DefaultRecord()
{
    static const sTICK record;
    return record;
}

} // namespace tw::charts
