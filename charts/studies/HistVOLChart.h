// CHistVOLChart: the volume pane (study type 6) - the volume of every shown
// record as a bar (a line when bars would be narrower than a pixel), the
// average volume as a line over the whole pane (averaged over all data)
// or over exactly the last n records, and a value axis in steps of 1, 2
// or 5 times a power of ten. Volumes beyond a 32-bit integer are shown in
// a unit of 10, 100, ..., named in the title.
#pragma once

#include "charts/studies/StudyPane.h"
#include "charts/studies/VolumeStudy.h"

#include <cstdint>

namespace tw::charts {

class CHistVOLChart : public CStudyPane {
public:
    explicit CHistVOLChart(std::shared_ptr<sStudyCaches> caches) : CStudyPane(6, std::move(caches)) {}
    void Draw() override;
    void AppendPoints(int n) override;
    std::string GetTitle() override;
    void AdjustBarWidth() override;

    int GetVolumeAverage();
    void SetVolumeAxis(int64_t largest);

    int m_nVolumeAverage = 0;
    int64_t m_nVolumeUnit = 1;

private:
    sScaledVolumes m_volumes; // kept from draw to draw, as m_values
};

} // namespace tw::charts
