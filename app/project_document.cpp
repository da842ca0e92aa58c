#include "app/project_document.h"

#include <utility>

#include <QUndoCommand>

namespace vantrel {

namespace {

// One user action. It holds the values the state does not: the new ones until it is first
// done, the old ones after; doing and undoing both swap them with the state's.
class ChangeCommand : public QUndoCommand {
  public:
    ChangeCommand(ProjectDocument& doc, const QString& text, ProjectChange parts, int merge_id)
        : QUndoCommand(text), doc_(doc), parts_(std::move(parts)), merge_id_(merge_id) {}

    void redo() override { doc_.swap_parts(parts_); }
    void undo() override { doc_.swap_parts(parts_); }
    int id() const override { return merge_id_; }

    // `next` was done after this one: this one's old values stay the ones to go back to, and
    // a part only `next` changed goes back to what `next` holds.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = dynamic_cast<const ChangeCommand*>(other);
        if (!next || next->merge_id_ != merge_id_) return false;
        auto take = [](auto& mine, const auto& theirs) {
            if (!mine && theirs) mine = theirs;
        };
        take(parts_.project_name, next->parts_.project_name);
        take(parts_.drawing_state, next->parts_.drawing_state);
        take(parts_.segments, next->parts_.segments);
        take(parts_.node_elevations, next->parts_.node_elevations);
        take(parts_.fluid, next->parts_.fluid);
        take(parts_.route_source, next->parts_.route_source);
        take(parts_.fittings_method, next->parts_.fittings_method);
        // Typing that ends where it began (its undo in the entry) leaves no step behind.
        const ProjectState& now = doc_.state();
        auto same = [](const auto& old, const auto& current) { return !old || *old == current; };
        setObsolete(same(parts_.project_name, now.project_name) &&
                    same(parts_.drawing_state, now.drawing_state) &&
                    same(parts_.segments, now.segments) &&
                    same(parts_.node_elevations, now.node_elevations) &&
                    same(parts_.fluid, now.fluid) && same(parts_.route_source, now.route_source) &&
                    same(parts_.fittings_method, now.fittings_method));
        return true;
    }

  private:
    ProjectDocument& doc_;
    ProjectChange parts_;
    int merge_id_;
};

template <typename T>
void drop_if_same(std::optional<T>& part, const T& current) {
    if (part && *part == current) part.reset();
}

template <typename T>
void swap_part(std::optional<T>& part, T& current) {
    if (part) std::swap(*part, current);
}

}  // namespace

bool ProjectChange::empty() const {
    return !project_name && !drawing_state && !segments && !node_elevations && !fluid &&
           !route_source && !fittings_method;
}

ProjectDocument::ProjectDocument(QObject* parent) : QObject(parent) {
    // Each step keeps the parts it replaced (a whole imported drawing, all segments): the
    // history is bounded so that a long session does not grow without end.
    undo_stack_.setUndoLimit(kUndoLimit);
}

bool ProjectDocument::change(const QString& text, ProjectChange parts, int merge_id) {
    drop_if_same(parts.project_name, state_.project_name);
    drop_if_same(parts.drawing_state, state_.drawing_state);
    drop_if_same(parts.segments, state_.segments);
    drop_if_same(parts.node_elevations, state_.node_elevations);
    drop_if_same(parts.fluid, state_.fluid);
    drop_if_same(parts.route_source, state_.route_source);
    drop_if_same(parts.fittings_method, state_.fittings_method);
    if (parts.empty()) return false;
    const int index = undo_stack_.index();
    const QUndoCommand* top = index > 0 ? undo_stack_.command(index - 1) : nullptr;
    undo_stack_.push(new ChangeCommand(*this, text, std::move(parts), merge_id));
    // A merged change leaves the same step on top, or none when it came back to the start.
    const int now = undo_stack_.index();
    if (now < index) {
        if (steps_ > 0) --steps_;
    } else if ((now > 0 ? undo_stack_.command(now - 1) : nullptr) != top) {
        ++steps_;
    }
    return true;
}

DocumentSnapshot ProjectDocument::snapshot(bool with_drawing) const {
    DocumentSnapshot s{
        .state = {}, .with_drawing = with_drawing, .tables = tables_, .steps = steps_};
    s.state.project_name = state_.project_name;
    if (with_drawing) s.state.drawing_state = state_.drawing_state;
    s.state.segments = state_.segments;
    s.state.node_elevations = state_.node_elevations;
    s.state.fluid = state_.fluid;
    s.state.route_source = state_.route_source;
    s.state.fittings_method = state_.fittings_method;
    return s;
}

void ProjectDocument::restore(DocumentSnapshot before) {
    // An obsolete step is taken off the stack without being undone; the state is put back
    // below, whatever the failed action left half done.
    for (unsigned long long made = steps_ > before.steps ? steps_ - before.steps : 0;
         made > 0 && undo_stack_.index() > 0; --made) {
        auto* step = const_cast<QUndoCommand*>(undo_stack_.command(undo_stack_.index() - 1));
        step->setObsolete(true);
        undo_stack_.undo();
    }
    steps_ = before.steps;
    tables_ = std::move(before.tables);
    ProjectChange parts;
    parts.project_name = std::move(before.state.project_name);
    if (before.with_drawing) parts.drawing_state = std::move(before.state.drawing_state);
    parts.segments = std::move(before.state.segments);
    parts.node_elevations = std::move(before.state.node_elevations);
    parts.fluid = std::move(before.state.fluid);
    parts.route_source = std::move(before.state.route_source);
    parts.fittings_method = std::move(before.state.fittings_method);
    drop_if_same(parts.project_name, state_.project_name);
    drop_if_same(parts.drawing_state, state_.drawing_state);
    drop_if_same(parts.segments, state_.segments);
    drop_if_same(parts.node_elevations, state_.node_elevations);
    drop_if_same(parts.fluid, state_.fluid);
    drop_if_same(parts.route_source, state_.route_source);
    drop_if_same(parts.fittings_method, state_.fittings_method);
    if (!parts.empty()) swap_parts(parts);
}

void ProjectDocument::swap_parts(ProjectChange& parts) {
    swap_part(parts.project_name, state_.project_name);
    swap_part(parts.drawing_state, state_.drawing_state);
    swap_part(parts.segments, state_.segments);
    swap_part(parts.node_elevations, state_.node_elevations);
    swap_part(parts.fluid, state_.fluid);
    swap_part(parts.route_source, state_.route_source);
    swap_part(parts.fittings_method, state_.fittings_method);
    announce(parts);
}

void ProjectDocument::reset(ProjectState state, const QString& loaded_from) {
    undo_stack_.clear();
    state_ = std::move(state);
    ProjectChange all;
    all.project_name = std::string();
    all.drawing_state = Record();
    all.segments = Record();
    all.fluid = FluidTexts();
    all.route_source = Record();
    all.fittings_method = Record();
    announce(all);
    if (!loaded_from.isEmpty()) Q_EMIT fileChanged(loaded_from);
}

void ProjectDocument::mark_saved(const QString& path) {
    undo_stack_.setClean();
    Q_EMIT fileChanged(path);
}

void ProjectDocument::announce(const ProjectChange& parts) {
    // The drawing first: the node lists and the preview's nodes come before the labels.
    if (parts.drawing_state) Q_EMIT drawingChanged();
    if (parts.segments || parts.node_elevations) Q_EMIT segmentsChanged();
    if (parts.fluid) Q_EMIT fluidChanged();
    if (parts.project_name) Q_EMIT nameChanged();
    if (parts.route_source) Q_EMIT routeSourceChanged();
    if (parts.fittings_method) Q_EMIT fittingsMethodChanged();
}

}  // namespace vantrel
