// CNumberEdit: an edit that takes only a number: digits only (the default,
// as an edit with the number style), or a signed decimal. Empty text reads
// as 0. UI thread only.
#pragma once

#include <QLineEdit>

#include <string>

namespace tw {

class CNumberEdit : public QLineEdit {
public:
    enum class Kind { Digits, Decimal };

    explicit CNumberEdit(Kind kind = Kind::Digits, QWidget* parent = nullptr);
    ~CNumberEdit() override;

    // False (text unchanged) when the text is not of the edit's kind.
    bool SetWindowText(const std::string& text);
    std::string GetWindowText() const { return text().toStdString(); }
    long long GetInteger() const;
    double GetDouble() const;

private:
    Kind m_kind;
};

} // namespace tw
