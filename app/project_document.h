#pragma once

#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QUndoStack>

#include "core/record.h"
#include "hydraulics/fittings.h"
#include "project/project_state.h"

namespace vantrel {

// The parts of a project one change replaces; absent parts stay as they are.
struct ProjectChange {
    std::optional<std::string> project_name{};
    std::optional<CompactDrawing> drawing_state{};
    std::optional<SegmentList> segments{};
    std::optional<NodeElevations> node_elevations{};
    std::optional<FluidTexts> fluid{};
    // The project settings as the file holds them (null: absent).
    std::optional<Record> route_source{};
    std::optional<Record> fittings_method{};
    bool empty() const;
};

// What a user action that fails goes back to (ProjectDocument::snapshot).
struct DocumentSnapshot {
    ProjectState state;  // the drawing only when `with_drawing`
    bool with_drawing = false;
    FittingTables tables;
    unsigned long long steps = 0;  // history steps made before the action
};

// The open project: its state, the process-wide fitting tables and the history of the user's
// changes. Every change goes through it and is announced by the signals of the parts it
// touched, which the views follow; nothing else refreshes a view.
class ProjectDocument : public QObject {
    Q_OBJECT
  public:
    // Merge ids: consecutive changes with the same id become one undo step.
    enum MergeId { NoMerge = -1, NameTyping = 1, FluidTyping = 100 };  // + the entry's index

    static constexpr int kUndoLimit = 200;

    explicit ProjectDocument(QObject* parent = nullptr);

    const ProjectState& state() const { return state_; }
    FittingTables& tables() { return tables_; }
    const FittingTables& tables() const { return tables_; }
    QUndoStack& undo_stack() { return undo_stack_; }

    // A user action: the parts that differ from the state become one undo step named `text`;
    // nothing happens when no part differs. Returns whether a step was made.
    bool change(const QString& text, ProjectChange change, int merge_id = NoMerge);

    // A load (from `loaded_from`) or New Project: the state replaced, the history started
    // afresh, clean.
    void reset(ProjectState state, const QString& loaded_from = QString());

    // The project was written to `path`: the present state is the clean one.
    void mark_saved(const QString& path);
    // Unsaved changes since the last load, New Project or save.
    bool is_modified() const { return !undo_stack_.isClean(); }

    // The state before a user action; the drawing, which can be millions of items, only when
    // the action may replace it.
    DocumentSnapshot snapshot(bool with_drawing) const;
    // A user action failed: the state and the tables go back to `before`, the history steps
    // the action made are dropped (nothing of it is left to undo or redo), and the parts that
    // differ are announced.
    void restore(DocumentSnapshot before);

    // Swaps the change's parts with the state's and announces them (the undo commands' step).
    void swap_parts(ProjectChange& parts);

  Q_SIGNALS:
    void segmentsChanged();  // segments or node elevations
    void drawingChanged();
    void fluidChanged();
    void nameChanged();
    void routeSourceChanged();
    void fittingsMethodChanged();
    void fileChanged(const QString& path);  // saved to or loaded from
    // After the signals of one change's parts: a view that follows several parts brings itself
    // up to date once per change.
    void changeAnnounced();

  private:
    void announce(const ProjectChange& parts);

    ProjectState state_;
    FittingTables tables_ = FittingTables::builtin();
    QUndoStack undo_stack_;
    unsigned long long steps_ = 0;  // history steps made (a merged change makes none)
};

}  // namespace vantrel
