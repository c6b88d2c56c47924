#pragma once

#include <QStringList>
#include <QWidget>

#include <array>

namespace vqx {

// The main window's status bar (StatusBar1): three sunken panels side by side. Panel 1 lies
// under the bottom row of check boxes, panel 2 shows texts on request, panel 3 the clock.
// Panels are numbered from 1, as the window's handlers name them.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    void setPanelWidth(int panel, int px);
    int panelWidth(int panel) const;
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    // The panel width a text needs to show whole in the bar's font.
    int textWidth(const QString& text) const;
    // A secret shown in a panel (a revealed password): clearSecret removes it, wiped, only
    // while the panel still shows it, so a text shown since is left alone.
    void setPanelSecret(int panel, const QString& text);
    bool panelHoldsSecret(int panel) const;
    void clearSecret(int panel);
    void setPanelToolTip(int panel, const QString& tip);
    // The panel under a point of the bar (1..3), or 0.
    int panelAt(const QPoint& pos) const;

Q_SIGNALS:
    void panelClicked(int panel);
    void panelDoubleClicked(int panel);
    void rightClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect panelRect(int panel) const;

    std::array<int, 3> widths_{};
    std::array<QString, 3> texts_;
    std::array<bool, 3> secret_{};
    std::array<QString, 3> tips_;
};

} // namespace vqx
