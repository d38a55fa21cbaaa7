/*
 * Holds a monitoring scheme in memory and converts it to and from XML: tasks with window slots
 * that list channels, and projects whose items refer to tasks by id. LoadFile empties the scheme,
 * remembers the path and rebuilds everything through ReadDocument; SaveFile writes it back to that
 * path. The containers own the raw pointers they list. The GetFirst and GetNext walks keep their
 * position in the container, so a removal has to reset a cursor that stands on the removed entry.
 * Removing a task also removes its items from the projects.
 */
#include "store/XMLMonitorScheme.h"

#include "store/StoreLists.h"
#include "store/StoreXmlIo.h"

#include <tinyxml.h>

#include <cstring>

using namespace storexml;

namespace {

// Names and lookup keys are held in 64-byte fields; a longer key is cut the same way as a
// stored name, so a name that was cut on storing is still found by its full text.
bool SameName(const char *stored, const char *key)
{
    // Two names that differ only beyond the cut count as the same name.
    char cut[XMLTask::kNameSize];
    StoreSetText(cut, key);
    return std::strcmp(stored, cut) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// XMLWindow

XMLWindow::XMLWindow(int32_t number)
    : m_number(number), m_readCursor(m_channels.end()), m_tourCursor(m_channels.end())
{}

XMLWindow::~XMLWindow()
{
    ClearChannels();
}

XMLChannel *XMLWindow::AddChannel(int32_t id, int32_t no, int32_t subStream, int32_t timeSpan,
                                  int32_t presetPos)
{
    // Duplicates are not checked: the same id and no may be listed twice, for example with two
    // preset positions, and RemoveChannel then takes out the first one.
    return StoreAppend(m_channels, new XMLChannel(id, no, subStream, timeSpan, presetPos));
}

// The window takes ownership of the channel and deletes it on removal, so the caller must not
// delete it afterwards.
int XMLWindow::AppendChannel(XMLChannel *channel)
{
    if (!channel)
        return -1;
    m_channels.push_back(channel);
    return 0;
}

// Erasing invalidates iterators to the entry, so both cursors are compared and moved to end(), the
// "no position" value, before that. The caller's own iterator is invalid after this call.
void XMLWindow::Forget(List::iterator it)
{
    if (it == m_readCursor)
        m_readCursor = m_channels.end();
    if (it == m_tourCursor)
        m_tourCursor = m_channels.end();
    delete *it;
    m_channels.erase(it);
}

int XMLWindow::RemoveChannel(int32_t id, int32_t no)
{
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it) {
        if ((*it)->id == id && (*it)->no == no) {
            // Only the first match is removed; the loop has to end here because Forget has
            // invalidated its iterator.
            Forget(it);
            return 0;
        }
    }
    return -1;
}

void XMLWindow::ClearChannels()
{
    StoreDeleteAll(m_channels);
    // Both cursors may have stood on channels that no longer exist.
    ResetCursors();
}

XMLChannel *XMLWindow::GetFirstChannel()
{
    return StoreListFirst(m_channels, m_readCursor);
}

XMLChannel *XMLWindow::GetNextChannel()
{
    return StoreListNext(m_channels, m_readCursor);
}

// Gives the channel to show in an endless tour. With channels A, B and C and the cursor on C, an
// advancing call runs off the end and wraps to A. Without advance the tour restarts at the first
// channel; it does not report the current one. The tour has its own cursor, so GetFirstChannel and
// GetNextChannel do not disturb it.
XMLChannel *XMLWindow::GetTourChannel(bool advance)
{
    if (m_channels.empty())
        return nullptr;
    if (advance && m_tourCursor != m_channels.end()) {
        ++m_tourCursor;
        if (m_tourCursor != m_channels.end())
            return *m_tourCursor;
    }
    m_tourCursor = m_channels.begin();
    return *m_tourCursor;
}

void XMLWindow::ResetCursors()
{
    m_readCursor = m_channels.end();
    m_tourCursor = m_channels.end();
}

XMLWindow *XMLWindow::Clone() const
{
    XMLWindow *copy = new XMLWindow(m_number);
    // Channels are copied one by one, so the two windows share none. The cursors are not copied:
    // they are iterators into this window's list, and the copy starts with its own at end().
    for (const XMLChannel *c : m_channels)
        copy->m_channels.push_back(c->Clone());
    return copy;
}

// ---------------------------------------------------------------------------------------------
// XMLTask

XMLTask::XMLTask(int32_t id, const char *name, int32_t windowCount)
    : m_windowCount(windowCount), m_id(id)
{
    StoreSetText(m_name, name);
    // Slots must be null before use, because the other methods delete or fill them depending on
    // that. The constructor only records the window count; the windows themselves appear with
    // InitWindows, SetWindowCount or SetWindow.
    for (XMLWindow *&w : m_windows)
        w = nullptr;
}

XMLTask::~XMLTask()
{
    ClearWindows();
}

void XMLTask::SetName(const char *name)
{
    StoreSetText(m_name, name);
}

XMLWindow *XMLTask::GetWindow(int index) const
{
    // The check is against the slot array, not the window count, so an index in range can still
    // give null.
    if (index < 0 || index >= kMaxWindows)
        return nullptr;
    return m_windows[index];
}

// Fills the empty slots below the count and deletes nothing. A task with 4 windows that is
// initialised with 2 keeps all four objects, but its count becomes 2. SetWindowCount is the call
// that drops the surplus. A count above the maximum is refused before anything changes.
int XMLTask::InitWindows(int32_t count)
{
    if (count > kMaxWindows)
        return -1;
    m_windowCount = count;
    for (int i = 0; i < count; ++i)
        if (!m_windows[i])
            m_windows[i] = new XMLWindow(i);
    return 0;
}

int XMLTask::SetWindowCount(int32_t count)
{
    if (count > kMaxWindows)
        return -1;
    // Deletes the windows from the new count upwards: going from 4 to 2 frees slots 2 and 3, while
    // 0 and 1 keep their channels. The start is held at 0 so that a negative count never indexes
    // before the array.
    for (int i = count < 0 ? 0 : count; i < kMaxWindows; ++i) {
        delete m_windows[i];
        m_windows[i] = nullptr;
    }
    for (int i = 0; i < count; ++i)
        if (!m_windows[i])
            m_windows[i] = new XMLWindow(i);
    m_windowCount = count;
    return 0;
}

int XMLTask::SetWindow(XMLWindow *window)
{
    // A window whose number has no slot is refused and stays the caller's.
    if (!window)
        return -1;
    const int number = window->GetWndNo();
    if (number < 0 || number >= kMaxWindows)
        return -1;
    // Setting the window that is already in the slot must do nothing, since deleting it first
    // would leave the slot pointing at freed memory. Otherwise the old window is deleted and the
    // task owns the new one. The window count is not changed.
    if (m_windows[number] != window) {
        delete m_windows[number];
        m_windows[number] = window;
    }
    return 0;
}

void XMLTask::ClearWindows()
{
    for (XMLWindow *&w : m_windows) {
        delete w;
        w = nullptr;
    }
    m_windowCount = 0;
}

int XMLTask::CopyFrom(const XMLTask *other)
{
    if (!other)
        return -1;
    // Copying onto itself has to stop here, because ClearWindows would destroy the source.
    if (other == this)
        return 0;
    ClearWindows();
    // All slots are copied, including windows that lie beyond the window count.
    for (int i = 0; i < kMaxWindows; ++i)
        if (other->m_windows[i])
            m_windows[i] = other->m_windows[i]->Clone();
    m_id = other->m_id;
    std::memcpy(m_name, other->m_name, sizeof(m_name));
    // Set after ClearWindows, which has zeroed it. The source's number is taken over as it is, not
    // counted from the filled slots.
    m_windowCount = other->m_windowCount;
    return 0;
}

XMLTask *XMLTask::Clone() const
{
    // CopyFrom replaces these placeholder values. The clone therefore carries the same id as its
    // source until AddTask gives it a new one.
    XMLTask *copy = new XMLTask(0, "", 0);
    copy->CopyFrom(this);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// XMLProject

XMLProject::XMLProject(const char *name) : m_cursor(m_items.end())
{
    StoreSetText(m_name, name);
}

XMLProject::~XMLProject()
{
    ClearItemTasks();
}

void XMLProject::SetName(const char *name)
{
    StoreSetText(m_name, name);
}

// One task may appear many times in a project. The other methods tell its items apart by task id
// and begin time; the end time is not part of that key, and duplicates are not refused here.
XMLItemTask *XMLProject::AddItemTask(int32_t taskId, uint32_t beginTime, uint32_t endTime)
{
    return StoreAppend(m_items, new XMLItemTask(taskId, beginTime, endTime));
}

bool XMLProject::HasItemTask(int32_t taskId, uint32_t beginTime) const
{
    return FindItemTask(taskId, beginTime) != nullptr;
}

XMLItemTask *XMLProject::FindItemTask(int32_t taskId, uint32_t beginTime) const
{
    // With items (3, begin 100) and (3, begin 300), looking for task 3 at 300 passes over the
    // first and gives the second.
    return StoreFindIf(m_items, [&](const XMLItemTask &item) {
        return item.taskId == taskId && item.beginTime == beginTime;
    });
}

// Returns the iterator after the erased item, so that a loop can carry on while removing.
XMLProject::List::iterator XMLProject::Erase(List::iterator it)
{
    if (it == m_cursor)
        m_cursor = m_items.end();
    delete *it;
    return m_items.erase(it);
}

int XMLProject::RemoveItemTask(int32_t taskId, uint32_t beginTime)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if ((*it)->taskId == taskId && (*it)->beginTime == beginTime) {
            Erase(it);
            return 0;
        }
    }
    return -1;
}

void XMLProject::RemoveItemTasksOfTask(int32_t taskId)
{
    // The loop header does not step, because an erased iterator cannot be incremented: either
    // Erase supplies the next position or the else branch moves on. This way neighbouring items of
    // the same task are all removed.
    for (auto it = m_items.begin(); it != m_items.end();) {
        if ((*it)->taskId == taskId)
            it = Erase(it);
        else
            ++it;
    }
}

void XMLProject::ClearItemTasks()
{
    StoreDeleteAll(m_items);
    m_cursor = m_items.end();
}

XMLItemTask *XMLProject::GetFirstItemTask()
{
    return StoreListFirst(m_items, m_cursor);
}

XMLItemTask *XMLProject::GetNextItemTask()
{
    return StoreListNext(m_items, m_cursor);
}

int XMLProject::CopyFrom(const XMLProject *other)
{
    if (!other)
        return -1;
    if (other == this)
        return 0;
    std::memcpy(m_name, other->m_name, sizeof(m_name));
    for (const XMLItemTask *item : other->m_items)
        m_items.push_back(item->Clone());
    return 0;
}

XMLProject *XMLProject::Clone() const
{
    XMLProject *copy = new XMLProject("");
    copy->CopyFrom(this);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// XMLMonitorScheme

XMLMonitorScheme::XMLMonitorScheme()
    : m_projectCursor(m_projects.end()), m_taskCursor(m_tasks.end()), m_idCreator(0)
{}

XMLMonitorScheme::~XMLMonitorScheme()
{
    ClearProjects();
    ClearTasks();
}

int XMLMonitorScheme::NewTaskId()
{
    // Stepped before use, so the counter holds the last id given: at 7 the next task gets 8.
    // Removing a task does not lower it; after ClearTasks the first id is 1.
    return ++m_idCreator;
}

int XMLMonitorScheme::AddTask(XMLTask *task)
{
    if (!task)
        return -1;
    // Replaces whatever id the task came with, such as the one a clone took from its source. The
    // scheme owns the task from here on.
    task->SetID(NewTaskId());
    m_tasks.push_back(task);
    return 0;
}

XMLTask *XMLMonitorScheme::CreateTask(const char *name, int32_t windowCount)
{
    if (!name)
        return nullptr;
    // The window count is only recorded, so GetWindow gives null until the windows are created.
    // Equal names are not refused; HasTask is the separate test for that.
    return StoreAppend(m_tasks, new XMLTask(NewTaskId(), name, windowCount));
}

bool XMLMonitorScheme::HasTask(const char *name) const
{
    return FindTaskByName(name) != nullptr;
}

XMLTask *XMLMonitorScheme::FindTaskByName(const char *name) const
{
    if (!name)
        return nullptr;
    return StoreFindIf(m_tasks,
                       [&](const XMLTask &task) { return SameName(task.GetName(), name); });
}

XMLTask *XMLMonitorScheme::FindTask(int32_t id) const
{
    return StoreFindIf(m_tasks, [&](const XMLTask &task) { return task.GetID() == id; });
}

int XMLMonitorScheme::RemoveTask(int32_t id)
{
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if ((*it)->GetID() == id) {
            XMLTask *task = *it;
            if (it == m_taskCursor)
                m_taskCursor = m_tasks.end();
            // The task leaves the list first and is deleted last, so the list never holds a
            // pointer to a deleted task while the projects are being changed.
            m_tasks.erase(it);
            // Project items know their task only by id, so they would otherwise go on naming a
            // task that is gone.
            RemoveTaskFromProjects(id);
            delete task;
            return 0;
        }
    }
    return -1;
}

int XMLMonitorScheme::RemoveTaskByName(const char *name)
{
    if (!name)
        return 0;
    XMLTask *task = FindTaskByName(name);
    if (!task)
        return -1;
    // Going through the id gives the same cursor reset and the same cleaning of the projects as
    // RemoveTask.
    return RemoveTask(task->GetID());
}

void XMLMonitorScheme::RemoveTaskFromProjects(int32_t taskId)
{
    for (XMLProject *project : m_projects)
        project->RemoveItemTasksOfTask(taskId);
}

// Unlike RemoveTask, this leaves the projects' items alone; LoadFile and CopyFrom clear the
// projects before calling it.
void XMLMonitorScheme::ClearTasks()
{
    StoreDeleteAll(m_tasks);
    m_taskCursor = m_tasks.end();
    m_idCreator = 0;
}

XMLTask *XMLMonitorScheme::GetFirstTask()
{
    return StoreListFirst(m_tasks, m_taskCursor);
}

XMLTask *XMLMonitorScheme::GetNextTask()
{
    return StoreListNext(m_tasks, m_taskCursor);
}

XMLProject *XMLMonitorScheme::CreateProject(const char *name)
{
    if (!name)
        return nullptr;
    return StoreAppend(m_projects, new XMLProject(name));
}

int XMLMonitorScheme::AddProject(XMLProject *project)
{
    if (!project)
        return -1;
    m_projects.push_back(project);
    return 0;
}

bool XMLMonitorScheme::HasProject(const char *name) const
{
    return FindProject(name) != nullptr;
}

XMLProject *XMLMonitorScheme::FindProject(const char *name) const
{
    if (!name)
        return nullptr;
    return StoreFindIf(
        m_projects, [&](const XMLProject &project) { return SameName(project.GetName(), name); });
}

int XMLMonitorScheme::RemoveProject(const char *name)
{
    if (!name)
        return -1;
    for (auto it = m_projects.begin(); it != m_projects.end(); ++it) {
        if (SameName((*it)->GetName(), name)) {
            // The cursor is checked while the iterator is still valid; after the erase the loop
            // must be left for the same reason.
            if (it == m_projectCursor)
                m_projectCursor = m_projects.end();
            delete *it;
            m_projects.erase(it);
            break;
        }
    }
    return 0;
}

// Makes a deep copy in which the tasks keep their ids, so the copied project items still match
// them. The path is not copied: SaveFile goes on writing to this scheme's own file.
void XMLMonitorScheme::CopyFrom(const XMLMonitorScheme &other)
{
    if (&other == this)
        return;
    ClearProjects();
    ClearTasks();
    for (const XMLTask *task : other.m_tasks)
        m_tasks.push_back(task->Clone());
    for (const XMLProject *project : other.m_projects)
        m_projects.push_back(project->Clone());
    // Copied after ClearTasks has reset it, so new tasks here continue the source's numbering.
    m_idCreator = other.m_idCreator;
}

void XMLMonitorScheme::ClearProjects()
{
    StoreDeleteAll(m_projects);
    m_projectCursor = m_projects.end();
}

XMLProject *XMLMonitorScheme::GetFirstProject()
{
    return StoreListFirst(m_projects, m_projectCursor);
}

XMLProject *XMLMonitorScheme::GetNextProject()
{
    return StoreListNext(m_projects, m_projectCursor);
}

int XMLMonitorScheme::LoadFile(const char *path)
{
    if (!path)
        return kNullPath;
    // Clearing comes before reading, so a load that fails leaves an empty scheme. The path is
    // remembered even then, and a later SaveFile writes to it.
    ClearProjects();
    ClearTasks();
    m_path = path;
    TiXmlDocument doc;
    if (!LoadDocument(doc, path))
        return kFileError;
    return ReadDocument(doc);
}

// Stops at the first required attribute that is missing and keeps what was read up to there. Tasks
// and Projects may both be absent, which is how SaveFile writes an empty scheme.
int XMLMonitorScheme::ReadDocument(const TiXmlDocument &doc)
{
    const TiXmlElement *top = doc.FirstChildElement("MonitorScheme");
    if (!top)
        return kNoTopElement;

    if (const TiXmlElement *tasks = top->FirstChildElement("Tasks")) {
        if (!ReadInt(tasks, "idCreator", &m_idCreator))
            return kMissingAttribute;
        for (const TiXmlElement *t = tasks->FirstChildElement("Task"); t;
             t = t->NextSiblingElement("Task")) {
            int32_t id = 0, windows = 0;
            if (!ReadInt(t, "id", &id) || !ReadInt(t, "windows", &windows))
                return kMissingAttribute;
            const char *name = t->Attribute("name");
            if (!name)
                return kMissingAttribute;
            // Built with the stored id instead of through CreateTask, which would number it anew
            // and break the link from the project items.
            XMLTask *task = new XMLTask(id, name, windows);
            // Listed before its windows are read, so that an early return below still leaves the
            // task with an owner.
            m_tasks.push_back(task);
            task->InitWindows(windows); // above 64: no windows, the count is kept
            for (const TiXmlElement *w = t->FirstChildElement("Window"); w;
                 w = w->NextSiblingElement("Window")) {
                // The file counts windows from 1 and the slots count from 0: wndNO 3 fills slot 2,
                // and SaveFile adds the 1 again.
                int32_t number = 0;
                if (!ReadInt(w, "wndNO", &number))
                    return kMissingAttribute;
                // Numbers outside 1..64 or beyond the task's windows have no window: skipped.
                XMLWindow *window = (number >= 1) ? task->GetWindow(number - 1) : nullptr;
                if (!window)
                    continue;
                for (const TiXmlElement *c = w->FirstChildElement("Channel"); c;
                     c = c->NextSiblingElement("Channel")) {
                    int32_t cid = 0, no = 0, sub = 0, span = 0, preset = 0;
                    if (!ReadInt(c, "id", &cid) || !ReadInt(c, "no", &no) ||
                        !ReadInt(c, "subStream", &sub) || !ReadInt(c, "timeSpan", &span) ||
                        !ReadInt(c, "presetPos", &preset))
                        return kMissingAttribute;
                    window->AddChannel(cid, no, sub, span, preset);
                }
            }
        }
    }

    if (const TiXmlElement *projects = top->FirstChildElement("Projects")) {
        for (const TiXmlElement *p = projects->FirstChildElement("Project"); p;
             p = p->NextSiblingElement("Project")) {
            const char *name = p->Attribute("name");
            if (!name)
                return kMissingAttribute;
            XMLProject *project = CreateProject(name);
            for (const TiXmlElement *i = p->FirstChildElement("ITask"); i;
                 i = i->NextSiblingElement("ITask")) {
                int32_t taskId = 0;
                uint32_t begin = 0, end = 0;
                if (!ReadInt(i, "id", &taskId) || !ReadUInt(i, "beginTime", &begin))
                    return kMissingAttribute;
                // The end time is optional: its absence does not end the load, as a missing id or
                // begin time does.
                ReadUInt(i, "endTime", &end);
                project->AddItemTask(taskId, begin, end);
            }
        }
    }
    return kOk;
}

int XMLMonitorScheme::SaveFile()
{
    if (m_path.empty())
        return kNullPath;
    TiXmlDocument doc;
    AddDeclaration(doc);
    TiXmlElement *top = new TiXmlElement("MonitorScheme");
    // Without tasks the whole element is left out, idCreator included; a later load then keeps the
    // counter at the 0 that ClearTasks set.
    if (!m_tasks.empty()) {
        TiXmlElement *tasks = new TiXmlElement("Tasks");
        WriteInt(tasks, "idCreator", m_idCreator);
        for (XMLTask *task : m_tasks) {
            TiXmlElement *t = new TiXmlElement("Task");
            WriteInt(t, "id", task->GetID());
            t->SetAttribute("name", task->GetName());
            WriteInt(t, "windows", task->GetWindowCount());
            // The count is written as it stands, but the loop is limited to the slots: a count of
            // 70 is saved as windows 70, while only 64 slots are looked at.
            const int slotCount = task->GetWindowCount() < XMLTask::kMaxWindows
                                      ? task->GetWindowCount()
                                      : XMLTask::kMaxWindows;
            for (int i = 0; i < slotCount; ++i) {
                const XMLWindow *window = task->GetWindow(i);
                // Slots can be empty when a task was created but its windows never were. Only the
                // count is then saved, and InitWindows creates the empty windows on loading.
                if (!window)
                    continue;
                TiXmlElement *w = new TiXmlElement("Window");
                WriteInt(w, "wndNO", window->GetWndNo() + 1);
                for (const XMLChannel *c : window->Channels()) {
                    TiXmlElement *ce = new TiXmlElement("Channel");
                    WriteInt(ce, "id", c->id);
                    WriteInt(ce, "no", c->no);
                    WriteInt(ce, "subStream", c->subStream);
                    WriteInt(ce, "timeSpan", c->timeSpan);
                    WriteInt(ce, "presetPos", c->presetPos);
                    // LinkEndChild hands the element over to its parent, which deletes it with the
                    // document, so nothing built here is freed by hand.
                    w->LinkEndChild(ce);
                }
                t->LinkEndChild(w);
            }
            tasks->LinkEndChild(t);
        }
        top->LinkEndChild(tasks);
    }
    if (!m_projects.empty()) {
        TiXmlElement *projects = new TiXmlElement("Projects");
        for (XMLProject *project : m_projects) {
            TiXmlElement *p = new TiXmlElement("Project");
            p->SetAttribute("name", project->GetName());
            for (const XMLItemTask *item : project->ItemTasks()) {
                TiXmlElement *i = new TiXmlElement("ITask");
                WriteInt(i, "id", item->taskId);
                WriteUInt(i, "beginTime", item->beginTime);
                WriteUInt(i, "endTime", item->endTime);
                p->LinkEndChild(i);
            }
            projects->LinkEndChild(p);
        }
        top->LinkEndChild(projects);
    }
    doc.LinkEndChild(top);
    return SaveDocument(doc, m_path.c_str(), false) ? kOk : kFileError;
}
