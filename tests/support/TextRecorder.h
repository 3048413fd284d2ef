// A paint device that keeps the texts drawn on it, where they went and the
// pen they were drawn with, and the polygons drawn (marks such as arrows):
// a widget rendered onto it (QWidget::render) tells which colour each text
// is painted in without reading antialiased pixels of whatever fonts the
// machine has. UI thread.
#pragma once

#include <QColor>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QString>

#include <vector>

namespace twtest {

class TextRecorder : public QPaintDevice {
public:
    struct sText {
        QPointF at;
        QString text;
        QColor colour;
    };
    TextRecorder(int width, int height) : m_width(width), m_height(height), m_engine(this) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<sText>& Texts() const { return m_texts; }
    struct sPolygon {
        std::vector<QPointF> points; // in device coordinates
        QColor colour;
    };
    const std::vector<sPolygon>& Polygons() const { return m_polygons; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder* owner) : QPaintEngine(QPaintEngine::AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if ((state.state() & QPaintEngine::DirtyPen) != 0) {
                m_pen = state.pen().color();
            }
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
        {
            sPolygon polygon{{}, m_pen};
            for (int i = 0; i < count; ++i) {
                polygon.points.push_back(state->transform().map(points[i]));
            }
            m_owner->m_polygons.push_back(std::move(polygon));
        }
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            m_owner->m_texts.push_back({p, item.text(), m_pen});
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        TextRecorder* m_owner;
        QColor m_pen;
    };

    int m_width;
    int m_height;
    mutable Engine m_engine;
    std::vector<sText> m_texts;
    std::vector<sPolygon> m_polygons;
};

} // namespace twtest
