#pragma once

#include "Platform/UI/Views/Touch.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class GestureRecognizer;
class View;

// Feeds a view tree a touch stream, as the screen would. Positions are in the root's
// coordinates; a timestamp left out is dispatch::clock().now().
//
// began hit-tests the root once and the touch sticks to the view found (a touch that hits
// nothing is dropped with all its later events). The gesture recognisers of that view and
// its ancestors (that are enabled and whose delegate accepts the touch) see each event first;
// then the view gets touchesBegan/Moved/Ended/Cancelled, unless a recogniser that began or
// recognised with cancelsTouchesInView has cancelled the view's touch (the view then got
// touchesCancelled once, and nothing more of that touch). Main thread only.
class TouchInjector {
public:
    explicit TouchInjector(View& root);
    explicit TouchInjector(const std::shared_ptr<View>& root);
    ~TouchInjector();
    TouchInjector(const TouchInjector&) = delete;
    TouchInjector& operator=(const TouchInjector&) = delete;

    void began(int id, Point location, std::optional<double> timestamp = std::nullopt);
    void moved(int id, Point location, std::optional<double> timestamp = std::nullopt);
    void ended(int id, Point location, std::optional<double> timestamp = std::nullopt);
    void ended(int id, std::optional<double> timestamp = std::nullopt); // where it last was
    void cancelled(int id, std::optional<double> timestamp = std::nullopt);

    // One finger down and up at a point.
    void tap(Point location, std::optional<double> timestamp = std::nullopt);
    // One finger from `from` to `to` in `steps` equal moves, `stepSeconds` apart, starting at
    // `startTime`, then lifted at the last point at the time of the last move.
    void drag(Point from, Point to, int steps, double startTime, double stepSeconds);

    bool isActive(int id) const { return m_touches.count(id) != 0; }
    std::size_t activeTouches() const { return m_touches.size(); }

private:
    struct Active {
        Touch touch;
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        bool deliverToView{true};
    };

    void send(int id, TouchPhase phase, std::optional<Point> location, std::optional<double> timestamp);
    void onRecognized(GestureRecognizer& recognizer);
    void cancelViewTouch(Active& active);
    void release(const std::vector<std::shared_ptr<GestureRecognizer>>& recognizers);

    std::weak_ptr<View> m_root;
    std::map<int, Active> m_touches;
};

} // namespace ui
