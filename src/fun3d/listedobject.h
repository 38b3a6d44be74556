// Whether an object is in the list of live objects, without searching the list: the brains ask
// it of every unit every frame, and a search of a list of hundreds made that grow with the
// square of the crowd.
#pragma once

class GameObject;

// The answer of searching GameObject_List() for the object, in constant time for an object at
// the start of a pool slot (a mark per slot, made again once the list has changed: told by
// GameObject_ListChanged(), or its size or storage differs from the last look). Memory outside
// the pool's slots is looked for in the list.
bool GameObject_IsListed(const GameObject* object);
// Told by whatever adds to the list or takes from it.
void GameObject_ListChanged();
