// The planner's indexed list: a doubly linked list of opaque pointer-sized values, read by
// position. A cursor remembers the last cell read, so reading 0, 1, 2... (or back down) costs one
// link per step; any change of membership resets it (index -999). Values are compared by
// identity and never dereferenced or freed by the list: whoever put them there frees them.
//
// It is the one list of the strategic planner: a team's combat units, squads, attack squads and
// unassigned construction crews, each squad's units, the scheduler's goals and the lists of its
// passes (the goals short of troops, the matches given troops, the dead goals awaiting the
// clean-up), the loaded plans, base building's resource lists and a scavenger's escorts.
//
// Every operation but Linklist_IndexOf reports a null list ("the_list") through DR_Assert and
// returns at once: null, 0 or nothing.
#pragma once

struct LinklistCell {
    void* data = nullptr;
    LinklistCell* next = nullptr;  // toward the tail
    LinklistCell* prev = nullptr;  // toward the head
};

constexpr int kLinklistNoCursor = -999;

struct Linklist {
    int cursorIndex = kLinklistNoCursor;
    LinklistCell* cursorCell = nullptr;
    int count = 0;
    LinklistCell* head = nullptr;
    LinklistCell* tail = nullptr;
};

LinklistCell* Linklist_NewCell();  // zeroed; null (reported "new_cell") when out of memory
int Linklist_Init(Linklist* the_list);
Linklist* Linklist_New();  // null (reported "new_list") when out of memory
void Linklist_Clear(Linklist* the_list);
void Linklist_Free(Linklist* the_list);
// Both answer the new cell, or null when no cell could be made (the list is unchanged).
LinklistCell* Linklist_AddHead(Linklist* the_list, void* value);
LinklistCell* Linklist_AddTail(Linklist* the_list, void* value);
void Linklist_RemoveCell(Linklist* the_list, LinklistCell* the_cell);
int Linklist_Remove(Linklist* the_list, void* value);     // 1 when the cell nearest the head went
int Linklist_RemoveAll(Linklist* the_list, void* value);  // how many went
void* Linklist_Get(Linklist* the_list, int index);        // null when out of range
LinklistCell* Linklist_GetCell(Linklist* the_list, int index);
int Linklist_Contains(Linklist* the_list, void* value);
int Linklist_IndexOf(const Linklist* the_list, void* value);  // -1 when absent

// Typed reads for a list that holds one kind of value. Reading moves only the cursor, so a list
// reached through a const path may be read as well.
template <typename T>
T* Linklist_At(const Linklist& list, int index) {
    return static_cast<T*>(Linklist_Get(const_cast<Linklist*>(&list), index));
}

// Index 0, 1, 2... read through Linklist_At for a range-for (one link a step). The body must not
// change the list's membership: a walk that removes or adds goes by index itself.
template <typename T>
class LinklistItems {
public:
    explicit LinklistItems(const Linklist& list) : list_(list) {}
    struct End {};
    class Iterator {
    public:
        Iterator(const Linklist& list, int index) : list_(list), index_(index) {}
        T* operator*() const { return Linklist_At<T>(list_, index_); }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator!=(End) const { return index_ < list_.count; }

    private:
        const Linklist& list_;
        int index_;
    };
    Iterator begin() const { return Iterator(list_, 0); }
    End end() const { return End{}; }

private:
    const Linklist& list_;
};
