/*
 * Stands in for the desktop in tests: a test adds windows with add, sets front and isAvailable,
 * then reads back sizes and the resize history after the code under test has called the overrides.
 * Each override looks the id up in windows and fails quietly for an unknown one, with false,
 * nullopt or 0. Only available and foregroundWindow consult isAvailable; the others ignore it.
 */
#pragma once

#include "base/WindowSystem.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <map>
#include <vector>

namespace vqx::test {

// An in-memory desktop: windows with titles, visibility and sizes, one of them in front.
class FakeWindowSystem final : public WindowSystem {
public:
    struct Window {
        QString title;
        bool visible = true;
        qint64 pid = 0;
        QSize size{640, 480};
        std::vector<QSize> resizes; // every resize asked for, in order
        QPoint at{0, 0};            // top left of its frame
    };

    bool isAvailable = true;
    WindowId front = 0;
    std::map<WindowId, Window> windows; // ordered by id: bottom to top

    WindowId add(const QString& title, qint64 pid = 0) {
        // Ids start at 1, and each new one is one above the highest in use, so with windows 1 and
        // 3 the next is 4; 0 stays free to mean no window.
        const WindowId id = windows.empty() ? 1 : windows.rbegin()->first + 1;
        windows[id] = Window{title, true, pid, {640, 480}, {}, {0, 0}};
        return id;
    }

    bool available() const override { return isAvailable; }
    WindowId foregroundWindow() override { return isAvailable ? front : 0; }
    std::vector<WindowId> topLevelWindows() override {
        std::vector<WindowId> ids;
        for (const auto& [id, w] : windows)
            ids.push_back(id);
        return ids;
    }
    std::optional<QString> windowTitle(WindowId id) override {
        const auto it = windows.find(id);
        if (it == windows.end())
            return std::nullopt;
        return it->second.title;
    }
    bool isVisible(WindowId id) override {
        const auto it = windows.find(id);
        return it != windows.end() && it->second.visible;
    }
    std::optional<qint64> processId(WindowId id) override {
        const auto it = windows.find(id);
        // A pid of 0, the default from add, counts as unknown.
        if (it == windows.end() || it->second.pid == 0)
            return std::nullopt;
        return it->second.pid;
    }
    WindowId findWindowByTitle(const QString& title) override {
        // Matches the whole title, ignoring case, and returns the lowest matching id whether the
        // window is visible or not; 0 when none matches.
        for (const auto& [id, w] : windows)
            if (w.title.compare(title, Qt::CaseInsensitive) == 0)
                return id;
        return 0;
    }
    bool setWindowTitle(WindowId id, const QString& title) override {
        const auto it = windows.find(id);
        if (it == windows.end())
            return false;
        it->second.title = title;
        return true;
    }
    bool resizeWindow(WindowId id, int width, int height) override {
        const auto it = windows.find(id);
        if (it == windows.end())
            return false;
        it->second.size = QSize(width, height);
        // The history keeps repeats, so two resizes to the same size leave two entries.
        it->second.resizes.push_back(it->second.size);
        return true;
    }
    bool showWindow(WindowId id) override {
        const auto it = windows.find(id);
        if (it == windows.end())
            return false;
        it->second.visible = true;
        return true;
    }
    std::optional<QRect> frameGeometry(WindowId id) override {
        const auto it = windows.find(id);
        if (it == windows.end())
            return std::nullopt;
        // A resize changes this rectangle's size but never its top left.
        return QRect(it->second.at, it->second.size);
    }
};

} // namespace vqx::test
