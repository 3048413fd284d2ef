// CImageList: a numbered list of small images that list and tree controls
// draw beside their rows (image index 0 first). The controls that show a
// list do not own it; it must outlive them or be replaced first.
#pragma once

#include <QIcon>
#include <QSize>

#include <vector>

namespace tw {

class CImageList {
public:
    explicit CImageList(QSize size = QSize(16, 16)) : m_size(size) {}

    // Index of the added image.
    int Add(const QIcon& icon)
    {
        m_icons.push_back(icon);
        return static_cast<int>(m_icons.size()) - 1;
    }
    int GetImageCount() const { return static_cast<int>(m_icons.size()); }
    QSize ImageSize() const { return m_size; }
    // An empty icon for an index outside the list.
    QIcon Icon(int index) const
    {
        return index >= 0 && index < GetImageCount() ? m_icons[static_cast<size_t>(index)] : QIcon();
    }

private:
    QSize m_size;
    std::vector<QIcon> m_icons;
};

} // namespace tw
