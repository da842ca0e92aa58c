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
    return !project_name && !drawing_state && !segments && !node_elevations && !fluid;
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
    if (parts.empty()) return false;
    undo_stack_.push(new ChangeCommand(*this, text, std::move(parts), merge_id));
    return true;
}

void ProjectDocument::swap_parts(ProjectChange& parts) {
    swap_part(parts.project_name, state_.project_name);
    swap_part(parts.drawing_state, state_.drawing_state);
    swap_part(parts.segments, state_.segments);
    swap_part(parts.node_elevations, state_.node_elevations);
    swap_part(parts.fluid, state_.fluid);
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
}

}  // namespace vantrel
