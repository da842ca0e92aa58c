#include "app/project_document.h"

#include <type_traits>
#include <utility>

#include <QUndoCommand>

namespace vantrel {

namespace {

// Every part a change may hold, with the member of the state it replaces: each rule over the
// parts runs through this one list.
template <typename F>
void for_each_part(F&& f) {
    f(&ProjectChange::project_name, &ProjectState::project_name);
    f(&ProjectChange::drawing_state, &ProjectState::drawing_state);
    f(&ProjectChange::segments, &ProjectState::segments);
    f(&ProjectChange::node_elevations, &ProjectState::node_elevations);
    f(&ProjectChange::fluid, &ProjectState::fluid);
    f(&ProjectChange::route_source, &ProjectState::route_source);
    f(&ProjectChange::fittings_method, &ProjectState::fittings_method);
}

template <typename M>
bool is_drawing(M member) {
    if constexpr (std::is_same_v<M, decltype(&ProjectState::drawing_state)>)
        return member == &ProjectState::drawing_state;
    else
        return false;
}

// The parts that would not change `state` are left out.
void drop_unchanged(ProjectChange& parts, const ProjectState& state) {
    for_each_part([&](auto part, auto member) {
        if ((parts.*part) && *(parts.*part) == state.*member) (parts.*part).reset();
    });
}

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
        const ProjectState& now = doc_.state();
        bool back_at_start = true;
        for_each_part([&](auto part, auto member) {
            if (!(parts_.*part) && (next->parts_.*part)) parts_.*part = next->parts_.*part;
            back_at_start = back_at_start && (!(parts_.*part) || *(parts_.*part) == now.*member);
        });
        // Typing that ends where it began (its undo in the entry) leaves no step behind.
        setObsolete(back_at_start);
        return true;
    }

  private:
    ProjectDocument& doc_;
    ProjectChange parts_;
    int merge_id_;
};

}  // namespace

bool ProjectChange::empty() const {
    bool none = true;
    for_each_part([&](auto part, auto) { none = none && !(this->*part); });
    return none;
}

ProjectDocument::ProjectDocument(QObject* parent) : QObject(parent) {
    // Each step keeps the parts it replaced (a whole imported drawing, all segments): the
    // history is bounded so that a long session does not grow without end.
    undo_stack_.setUndoLimit(kUndoLimit);
}

bool ProjectDocument::change(const QString& text, ProjectChange parts, int merge_id) {
    drop_unchanged(parts, state_);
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
    // The drawing can be millions of items: copied only when asked for.
    for_each_part([&](auto, auto member) {
        if (with_drawing || !is_drawing(member)) s.state.*member = state_.*member;
    });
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
    for_each_part([&](auto part, auto member) {
        if (before.with_drawing || !is_drawing(member))
            parts.*part = std::move(before.state.*member);
    });
    drop_unchanged(parts, state_);
    if (!parts.empty()) swap_parts(parts);
}

void ProjectDocument::swap_parts(ProjectChange& parts) {
    for_each_part([&](auto part, auto member) {
        if (parts.*part) std::swap(*(parts.*part), state_.*member);
    });
    announce(parts);
}

void ProjectDocument::reset(ProjectState state, const QString& loaded_from) {
    undo_stack_.clear();
    state_ = std::move(state);
    ProjectChange all;  // every part, for the views to show the new state
    for_each_part([&](auto part, auto) { (all.*part).emplace(); });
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
    Q_EMIT changeAnnounced();
}

}  // namespace vantrel
