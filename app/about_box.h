// The About box: product title, picture, version and build date. Only its OK button closes
// it; Escape and the close box leave it open.
#pragma once

#include <QDialog>

class AboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* owner);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

inline constexpr const char* kVersionText = "Version 1.40" "R";
// The same version as the command line reports it.
inline constexpr const char* kVersionNumber = "1.40" "R";
inline constexpr const char* kBuildDateText = "Jul  7 2003";
