#pragma once
// The user's monitor scheme, MonitorScheme.xml: tasks (named layouts of up to 64 windows, each
// window touring a list of channels) and projects (timetables that start tasks at a time of day).
// Every object is owned by its container and deleted when it is removed, cleared or destroyed.
//
// Threads: one thread at a time (the GUI thread); not locked.
#include <cstdint>
#include <list>
#include <string>

class XMLChannel
{
public:
    XMLChannel() = default;
    XMLChannel(int32_t id, int32_t no, int32_t subStream, int32_t timeSpan, int32_t presetPos)
        : id(id), no(no), subStream(subStream), timeSpan(timeSpan), presetPos(presetPos)
    {}
    virtual ~XMLChannel() = default;
    XMLChannel *Clone() const { return new XMLChannel(*this); }

    int32_t id = 0;         // device id
    int32_t no = -1;        // channel number on the device
    int32_t subStream = 0;  // which stream the window opens
    int32_t timeSpan = 0;   // dwell time in seconds
    int32_t presetPos = -1; // preset position, -1 for none
};

class XMLWindow
{
public:
    explicit XMLWindow(int32_t number);
    virtual ~XMLWindow();
    XMLWindow(const XMLWindow &) = delete;
    XMLWindow &operator=(const XMLWindow &) = delete;

    int32_t GetWndNo() const { return m_number; }
    XMLChannel *AddChannel(int32_t id, int32_t no, int32_t subStream, int32_t timeSpan,
                           int32_t presetPos);
    int AppendChannel(XMLChannel *channel);
    int RemoveChannel(int32_t id, int32_t no);
    void ClearChannels();
    XMLChannel *GetFirstChannel();
    XMLChannel *GetNextChannel();
    // The next step of the tour (see the project runner): the first step on the first call or
    // with advance clear, else the following step, wrapping to the first after the last.
    XMLChannel *GetTourChannel(bool advance);
    void ResetCursors();
    XMLWindow *Clone() const;
    int ChannelCount() const { return static_cast<int>(m_channels.size()); }
    const std::list<XMLChannel *> &Channels() const { return m_channels; }

private:
    using List = std::list<XMLChannel *>;
    void Forget(List::iterator it);

    int32_t m_number; // 0..63; written as wndNO = number + 1
    List m_channels;
    List::iterator m_readCursor;
    List::iterator m_tourCursor;
};

class XMLTask
{
public:
    static const int kMaxWindows = 64;
    static const int kNameSize = 64;

    XMLTask(int32_t id, const char *name, int32_t windowCount);
    virtual ~XMLTask();
    XMLTask(const XMLTask &) = delete;
    XMLTask &operator=(const XMLTask &) = delete;

    int32_t GetID() const { return m_id; }
    void SetID(int32_t id) { m_id = id; }
    const char *GetName() const { return m_name; }
    void SetName(const char *name);
    int32_t GetWindowCount() const { return m_windowCount; }

    XMLWindow *GetWindow(int index) const;
    int InitWindows(int32_t count);
    int SetWindowCount(int32_t count);
    int SetWindow(XMLWindow *window);
    void ClearWindows();
    int CopyFrom(const XMLTask *other);
    XMLTask *Clone() const;

private:
    char m_name[kNameSize];
    int32_t m_windowCount; // may exceed 64 when a file says so; only 64 slots exist
    int32_t m_id;
    XMLWindow *m_windows[kMaxWindows];
};

class XMLItemTask
{
public:
    XMLItemTask() = default;
    XMLItemTask(int32_t taskId, uint32_t beginTime, uint32_t endTime)
        : taskId(taskId), beginTime(beginTime), endTime(endTime)
    {}
    virtual ~XMLItemTask() = default;
    XMLItemTask *Clone() const { return new XMLItemTask(*this); }

    int32_t taskId = 0;
    uint32_t beginTime = 0; // minutes after midnight
    uint32_t endTime = 0;   // same unit; kept and written only
};

class XMLProject
{
public:
    explicit XMLProject(const char *name);
    virtual ~XMLProject();
    XMLProject(const XMLProject &) = delete;
    XMLProject &operator=(const XMLProject &) = delete;

    const char *GetName() const { return m_name; }
    void SetName(const char *name);

    XMLItemTask *AddItemTask(int32_t taskId, uint32_t beginTime, uint32_t endTime);
    bool HasItemTask(int32_t taskId, uint32_t beginTime) const;
    XMLItemTask *FindItemTask(int32_t taskId, uint32_t beginTime) const;
    int RemoveItemTask(int32_t taskId, uint32_t beginTime);
    void RemoveItemTasksOfTask(int32_t taskId);
    void ClearItemTasks();
    XMLItemTask *GetFirstItemTask();
    XMLItemTask *GetNextItemTask();
    int ItemTaskCount() const { return static_cast<int>(m_items.size()); }
    const std::list<XMLItemTask *> &ItemTasks() const { return m_items; }
    int CopyFrom(const XMLProject *other);
    XMLProject *Clone() const;

private:
    using List = std::list<XMLItemTask *>;
    List::iterator Erase(List::iterator it);

    char m_name[XMLTask::kNameSize];
    List m_items;
    List::iterator m_cursor;
};

class XMLMonitorScheme
{
public:
    XMLMonitorScheme();
    virtual ~XMLMonitorScheme();
    XMLMonitorScheme(const XMLMonitorScheme &) = delete;
    XMLMonitorScheme &operator=(const XMLMonitorScheme &) = delete;

    // Replaces the scheme by the file's: 0, -101 null path, -102 cannot be loaded, -201, -202.
    int LoadFile(const char *path);
    // Writes to the path of the last load: 0, -101 no path, -102 cannot be written.
    int SaveFile();
    // Takes deep copies of the other scheme's tasks, projects and id counter, in their order
    // and with their ids; the path of this scheme stays. A change that could not be saved is
    // undone with a copy taken before it.
    void CopyFrom(const XMLMonitorScheme &other);

    int NewTaskId();
    int AddTask(XMLTask *task);
    XMLTask *CreateTask(const char *name, int32_t windowCount);
    bool HasTask(const char *name) const;
    XMLTask *FindTaskByName(const char *name) const;
    XMLTask *FindTask(int32_t id) const;
    int RemoveTask(int32_t id);
    int RemoveTaskByName(const char *name);
    void RemoveTaskFromProjects(int32_t taskId);
    void ClearTasks();
    XMLTask *GetFirstTask();
    XMLTask *GetNextTask();
    int TaskCount() const { return static_cast<int>(m_tasks.size()); }

    XMLProject *CreateProject(const char *name);
    int AddProject(XMLProject *project);
    bool HasProject(const char *name) const;
    XMLProject *FindProject(const char *name) const;
    int RemoveProject(const char *name);
    void ClearProjects();
    XMLProject *GetFirstProject();
    XMLProject *GetNextProject();
    int ProjectCount() const { return static_cast<int>(m_projects.size()); }

    int32_t GetIdCreator() const { return m_idCreator; }
    const std::string &GetPath() const { return m_path; }

private:
    using ProjectList = std::list<XMLProject *>;
    using TaskList = std::list<XMLTask *>;
    int ReadDocument(const class TiXmlDocument &doc);

    std::string m_path; // kept whole: a cut path would name another file
    ProjectList m_projects;
    ProjectList::iterator m_projectCursor;
    TaskList m_tasks;
    TaskList::iterator m_taskCursor;
    int32_t m_idCreator;
};
