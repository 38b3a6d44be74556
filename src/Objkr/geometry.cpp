/*
 * Turns ".geo" images into single heap blocks of vertices, normals, faces and corner references,
 * shares them through a fixed table of named cache entries with use counts, and keeps per-entity
 * lists that pick one geometry by a (state, level) key. GeomCache_Get finds or loads a geometry
 * and takes one use; GeomList_Add and GeomList_CopyFromDef keep those uses in list items, and
 * GeomList_Free gives them back through Geom_Unref. A geometry is freed only when eviction or
 * GeomCache_FreeAll reaches its entry, and eviction takes only entries whose use count is zero or
 * below. Selecting through SelectInto or a key change unbinds the entity's texture through the
 * object services.
 */
#include "Objkr/geometry.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/debug.h"
#include "core/helpers.h"
#include "core/seams/render.h"
#include "core/zix.h"

namespace {

// Cache slots. An entry with a null geometry is free, and occupied entries may sit anywhere in the
// array rather than packed at the front.
GeomCacheEntry g_entries[kGeomCacheSize];
// Number of occupied entries. A load raises it, eviction lowers it, and the lookup loop uses it to
// stop early.
int g_count = 0;


bool HasNaN(const Vector& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }
bool IsZero(const Vector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Reads the four name bytes at index*4 through Bytes_U32, so indices 0 and 1 give the two words
// that key the cache.
uint32_t NameWord(const char name[8], int index) {
    const auto* p = reinterpret_cast<const uint8_t*>(name) + 4 * index;
    return Bytes_U32(p);
}
// Writes each word low byte first, which undoes NameWord when Bytes_U32 reads little-endian, so
// the cache can rebuild the text name for messages and the file name.
void NameFromWords(char out[8], uint32_t word1, uint32_t word2) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((word1 >> (8 * i)) & 0xFF);
        out[4 + i] = static_cast<char>((word2 >> (8 * i)) & 0xFF);
    }
}

// Sizes of a geometry block; null layout when the counts cannot be held.
struct BlockLayout {
    // Byte offsets from the block start of the face array, the reference array and the vertex
    // array, followed by the block size in bytes.
    size_t faces, refs, vertices, total;
};
// Places faces right after the Geometry header, then references, then vertices followed by
// normals. For 2 faces, 6 references and 4 vertices, refs starts at
// sizeof(Geometry)+2*sizeof(GeomFace), and total adds 2*4*sizeof(Vector). Counts above 2^31 fail
// before any size is computed.
bool Layout(uint64_t references, uint64_t faces, uint64_t vertices, BlockLayout* out) {
    const uint64_t limit = uint64_t(1) << 31;
    if (references > limit || faces > limit || vertices > limit) return false;
    out->faces = sizeof(Geometry);
    out->refs = out->faces + size_t(faces) * sizeof(GeomFace);
    out->vertices = out->refs + size_t(references) * sizeof(GeomVertexRef);
    out->total = out->vertices + 2 * size_t(vertices) * sizeof(Vector);
    return true;
}

// Unbinds the texture only when the geometry really changes, so reselecting the current geometry
// keeps its bound texture.
void SelectInto(Entity* entity, Geometry* geometry) {
    if (entity->geometry != geometry) Objkr_Services().unbindTexture(entity);
    entity->geometry = geometry;
}

// Visits the entity first, then each child subtree in sibling order. Siblings of the starting
// entity are not visited.
template <typename Fn>
void ForTree(Entity* entity, Fn&& fn) {
    fn(entity);
    for (Entity* child = entity->child; child; child = child->next) ForTree(child, fn);
}

}  // namespace


// ---- parsing ------------------------------------------------------------------------------

Geometry* Geom_AllocBlock(int references, int faces, int vertices) {
    // Negative counts and counts that Layout rejects both give null. calloc zeroes the block, so
    // faceCount, firstFace, cacheEntry and every face start empty, and the parser can count faces
    // up from zero.
    if (references < 0 || faces < 0 || vertices < 0) return nullptr;
    BlockLayout layout;
    if (!Layout(uint64_t(references), uint64_t(faces), uint64_t(vertices), &layout)) return nullptr;
    auto* block = static_cast<uint8_t*>(std::calloc(1, layout.total));
    if (!block) return nullptr;
    auto* g = reinterpret_cast<Geometry*>(block);
    g->vertexCount = vertices;
    g->normalCount = vertices;
    g->vertices = reinterpret_cast<Vector*>(block + layout.vertices);
    // Normals follow the vertex array directly, which is why Layout reserves two vectors per
    // vertex.
    g->normals = g->vertices + vertices;
    g->faceStore = reinterpret_cast<GeomFace*>(block + layout.faces);
    g->refStore = reinterpret_cast<GeomVertexRef*>(block + layout.refs);
    return g;
}

// The whole geometry is one allocation, so one free releases its faces, references, vertices and
// normals together.
void Geom_Free(Geometry* geometry) { std::free(geometry); }

// Works in two passes. The first walks every face record to check bounds and vertex indices and to
// total the corner references, so the block can be sized exactly; the second pass fills it. The
// name sits at 8 (16 bytes), the vertex count at 24 and the face count at 28.
Geometry* Geom_Parse(const void* data, size_t size) {
    if (!data || size < kGeoHeaderSize) return nullptr;
    const auto* p = static_cast<const uint8_t*>(data);
    if (std::memcmp(p, "OEG.", 4) != 0) return nullptr;
    char fileName[17] = {};
    // fileName has 17 bytes, so the 16 copied bytes always end in a NUL for the trace messages.
    std::memcpy(fileName, p + 8, 16);
    const uint64_t vertexCount = Bytes_U32(p + 24);
    const uint64_t faceCount = Bytes_U32(p + 28);

    // Every count, size and vertex index is checked against the image before anything is built.
    const uint64_t facesStart = kGeoHeaderSize + 24 * vertexCount;
    // Vertices and normals take 12 bytes each, so 3 vertices put the first face at 36+72 = 108.
    // The sum is done in 64 bits so that a huge count cannot wrap.
    if (facesStart > size) {
        Debug_Trace("geometry \"%.16s\" is shorter than its %u vertices\n", fileName, unsigned(vertexCount));
        return nullptr;
    }
    uint64_t at = facesStart, references = 0;
    for (uint64_t f = 0; f < faceCount; ++f) {
        if (at + kGeoFaceHeaderSize > size) {
            Debug_Trace("geometry \"%.16s\" is shorter than its %u faces\n", fileName, unsigned(faceCount));
            return nullptr;
        }
        const uint64_t n = Bytes_U32(p + at + 4);
        // A face record is a 55-byte header plus 16 bytes per corner, so a four-corner face takes
        // 55+64 = 119 bytes.
        const uint64_t bytes = kGeoFaceHeaderSize + kGeoVertexRefSize * n;
        if (at + bytes > size) {
            Debug_Trace("geometry \"%.16s\" face %u runs past the file\n", fileName, unsigned(f));
            return nullptr;
        }
        for (uint64_t r = 0; r < n; ++r) {
            const int32_t index = static_cast<int32_t>(Bytes_U32(p + at + kGeoFaceHeaderSize + kGeoVertexRefSize * r));
            // Negative and out-of-range indices are rejected here so that the second pass can
            // index vertices without checks.
            if (index < 0 || uint64_t(index) >= vertexCount) {
                Debug_Trace("geometry \"%.16s\" face %u uses vertex %d of %u\n", fileName, unsigned(f), index,
                            unsigned(vertexCount));
                return nullptr;
            }
        }
        references += n;
        at += bytes;
    }

    // references now holds the total number of corners over all faces, which sizes refStore
    // exactly.
    Geometry* g = Geom_AllocBlock(static_cast<int>(references), static_cast<int>(faceCount),
                                  static_cast<int>(vertexCount));
    if (!g) return nullptr;
    const int V = g->vertexCount;

    // NaN coordinates become the origin, with one trace per repaired vertex.
    for (int i = 0; i < V; ++i) {
        Vector v = Bytes_Vec(p + kGeoHeaderSize + 12 * size_t(i));
        if (HasNaN(v)) {
            v = Vector{0, 0, 0};
            Debug_Trace("repaired geom \"%.16s\" vertex %d\n", fileName, i);
        }
        g->vertices[i] = v;
    }
    bool normalRepaired = false;
    // Normals come from the second 12-byte array. A NaN normal is zeroed here and filled in later
    // from the faces that use it.
    for (int i = 0; i < V; ++i) {
        Vector n = Bytes_Vec(p + kGeoHeaderSize + 12 * size_t(V) + 12 * size_t(i));
        if (HasNaN(n)) {
            n = Vector{0, 0, 0};
            normalRepaired = true;
        }
        g->normals[i] = n;
    }

    // The second pass restarts at the first face and relies on the bounds already checked above.
    at = facesStart;
    GeomVertexRef* refs = g->refStore;
    // link always points at the next pointer to fill, so faces are chained in file order starting
    // from firstFace.
    GeomFace** link = &g->firstFace;
    for (uint64_t f = 0; f < faceCount; ++f) {
        const uint8_t* rec = p + at;
        GeomFace* face = &g->faceStore[f];
        const int n = static_cast<int>(Bytes_U32(rec + 4));
        face->vertexCount = n;
        // The colour bytes sit at 8 to 10. They are scaled to 0..1 and matched to the nearest
        // palette entry.
        face->red = rec[8];
        face->green = rec[9];
        face->blue = rec[10];
        face->colourIndex =
            Seam_Render().paletteFindNearest(face->red / 255.0f, face->green / 255.0f, face->blue / 255.0f);
        std::memcpy(face->kept, rec + 31, 3);
        int len = 0;
        // The texture name at 34 ends at a NUL or after 15 characters and is lower-cased. ".tmt"
        // is kept when such a file exists; otherwise ".map" replaces it.
        while (len < kGeoTextureChars && rec[34 + len]) {
            face->texture[len] = static_cast<char>(std::tolower(rec[34 + len]));
            ++len;
        }
        if (len > 0) {
            std::memcpy(face->texture + len, ".tmt", 5);
            if (!Zix_FileExists(face->texture)) std::memcpy(face->texture + len, ".map", 5);
        }
        // Each face takes the next n references from the shared refStore, and refs advances by n
        // at the end of the face.
        face->refs = refs;
        // The centroid is the mean of the corner positions. A face with no corners keeps the
        // zeroed origin.
        Vector sum{0, 0, 0};
        for (int r = 0; r < n; ++r) {
            const uint8_t* ref = rec + kGeoFaceHeaderSize + kGeoVertexRefSize * size_t(r);
            refs[r].vertex = static_cast<int32_t>(Bytes_U32(ref));
            refs[r].word = static_cast<int32_t>(Bytes_U32(ref + 4));
            refs[r].u = Bytes_F32(ref + 8);
            refs[r].v = Bytes_F32(ref + 12);
            const Vector& v = g->vertices[refs[r].vertex];
            sum = Vector{sum.x + v.x, sum.y + v.y, sum.z + v.z};
        }
        if (n > 0) face->centroid = Vector{sum.x / float(n), sum.y / float(n), sum.z / float(n)};

        // The face normal: the fan from the first corner, summed.
        Vector normal{0, 0, 0};
        // A triangle gives one cross product, and larger polygons add one per fan triangle from
        // corner 0. For a planar polygon the sum is twice its vector area before normalising.
        if (n > 0) {
            const Vector& v0 = g->vertices[refs[0].vertex];
            for (int i = 1; i + 1 < n; ++i) {
                Vector c = Vec3_Cross(Vec3_Sub(g->vertices[refs[i].vertex], v0),
                                      Vec3_Sub(g->vertices[refs[i + 1].vertex], v0));
                normal = Vector{normal.x + c.x, normal.y + c.y, normal.z + c.z};
            }
        }
        normal = Vec3_Normalize(normal);
        face->plane.normal = normal;
        // d is chosen so that dot(normal, centroid) + d is zero, which puts the plane through the
        // centroid.
        face->plane.d = -Vec3_Dot(normal, face->centroid);

        // Runs only when some normal was NaN. Each vertex normal that is still zero takes the
        // normal of the first face that reaches it, and a normal stored as exactly zero in the
        // file is filled the same way.
        if (normalRepaired) {
            for (int r = 0; r < n; ++r) {
                Vector& vn = g->normals[refs[r].vertex];
                if (IsZero(vn)) {
                    vn = normal;
                    Debug_Trace("repaired geom \"%.16s\" normal %d\n", fileName, refs[r].vertex);
                }
            }
        }

        *link = face;
        link = &face->next;
        refs += n;
        at += kGeoFaceHeaderSize + kGeoVertexRefSize * uint64_t(n);
        // Counts the faces linked so far, starting from the zero that calloc left.
        g->faceCount++;
    }
    return g;
}

// ---- the cache ----------------------------------------------------------------------------

Geometry* GeomCache_Get(uint32_t word1, uint32_t word2) {
    // One pass both looks for the name and remembers the first free entry. passed counts occupied
    // entries, so once all g_count of them are checked and a free slot is known, the rest cannot
    // match. With entries 0 and 5 occupied, g_count 2 and entry 1 free, the loop stops after entry
    // 5.
    GeomCacheEntry* slot = nullptr;
    int passed = 0;
    for (GeomCacheEntry& e : g_entries) {
        if (e.geometry) {
            ++passed;
            if (e.name[0] == word1 && e.name[1] == word2) {
                e.useCount++;
                return e.geometry;
            }
        } else if (!slot) {
            slot = &e;
        }
        if (passed >= g_count && slot) break;
    }
    char name[8];
    NameFromWords(name, word1, word2);
    // With no free entry, the largest unused geometry is freed to make room. Its entry comes back
    // zeroed and g_count is already lowered.
    if (!slot) slot = GeomCache_EvictLargest();
    if (!slot) {
        Error_Warning("Geometry cache full: all %d geometries are in use, \"%.8s\" not loaded", kGeomCacheSize,
                      name);
        return nullptr;
    }
    char fileName[13];
    Geom_JoinName(fileName, name, ".geo");
    uint32_t size = 0;
    void* image = Zix_LoadFile(fileName, &size);
    // On a missing or unparsable file the chosen entry stays free and no use is taken.
    if (!image) return nullptr;
    Geometry* g = Geom_Parse(image, size);
    std::free(image);
    if (!g) return nullptr;
    g_count++;
    slot->name[0] = word1;
    slot->name[1] = word2;
    slot->geometry = g;
    slot->useCount = 1;
    // fileSize is the image size in bytes, which eviction uses to pick the largest geometry.
    slot->fileSize = size;
    slot->unused = 0;
    // The back pointer lets Geom_Unref and Geom_Dump reach the use count from the geometry alone.
    g->cacheEntry = slot;
    return g;
}

void Geom_Unref(Geometry* geometry) {
    if (!geometry || !geometry->cacheEntry) return;
    // The count stops at zero, which makes the entry eligible for eviction. A geometry without a
    // cacheEntry, such as one from Geom_AllocBlock, is ignored.
    if (geometry->cacheEntry->useCount > 0) geometry->cacheEntry->useCount--;
}

void GeomCache_Reset() {
    // Entries are zeroed without freeing their geometries, which is why GeomCache_FreeAll frees
    // each one before calling this.
    std::memset(g_entries, 0, sizeof g_entries);
    g_count = 0;
}

void GeomCache_FreeAll() {
    // A free entry's null geometry goes to std::free as is, so free entries need no test.
    for (GeomCacheEntry& e : g_entries) Geom_Free(e.geometry);
    GeomCache_Reset();
}

// Only entries with no uses compete. On equal sizes the earliest entry wins because the comparison
// is strict.
GeomCacheEntry* GeomCache_EvictLargest() {
    GeomCacheEntry* best = nullptr;
    for (GeomCacheEntry& e : g_entries)
        if (e.geometry && e.useCount <= 0 && (!best || e.fileSize > best->fileSize)) best = &e;
    if (!best) return nullptr;
    Geom_Free(best->geometry);
    // Zeroing marks the entry free for the caller to fill.
    std::memset(best, 0, sizeof *best);
    g_count--;
    return best;
}

int GeomCache_Count() { return g_count; }

// ---- names --------------------------------------------------------------------------------

void Geom_SplitName(const char* fileName, char name[8], char extension[4]) {
    // name stops at 8 characters or the first '.'. extension copies up to 4 bytes from the first
    // '.' in the string, dot included, so "abcdefghij.geo" gives "abcdefgh" and ".geo". Both are
    // NUL-padded but need not be NUL-terminated.
    std::memset(name, 0, 8);
    std::memset(extension, 0, 4);
    if (!fileName) return;
    for (int i = 0; i < 8 && fileName[i] && fileName[i] != '.'; ++i) name[i] = fileName[i];
    if (const char* dot = std::strchr(fileName, '.'))
        for (int i = 0; i < 4 && dot[i]; ++i) extension[i] = dot[i];
}

void Geom_JoinName(char out[13], const char name[8], const char extension[4]) {
    // The output holds at most 8+4 characters and a NUL, which fits the 13 bytes.
    int n = 0;
    while (n < 8 && name[n]) {
        out[n] = name[n];
        ++n;
    }
    for (int i = 0; i < 4 && extension[i]; ++i) out[n++] = extension[i];
    out[n] = 0;
}

bool Geom_IsMapFile(const char* name) {
    if (!name) return true;
    // Only the last dot counts, so "a.b.map" is a map name. A null name, or one without a dot,
    // counts as one too.
    const char* dot = std::strrchr(name, '.');
    return !dot || Text_CompareNoCase(dot, ".map") == 0;
}

// ---- lists --------------------------------------------------------------------------------

int GeomList_Add(Entity* entity, const char* name, int state, int level) {
    // A name beginning with "null" in any case adds no item. Only at key (0,0) does it also clear
    // the current geometry.
    if (!entity) return 0;
    GeomList& list = entity->geomList;
    if (!name || Text_CompareNoCaseN(name, "null", 4) == 0) {
        if (state == 0 && level == 0) {
            SelectInto(entity, nullptr);
            list.currentKey = 0;
        }
        return 0;
    }
    // Grows by ten items at a time. If realloc fails, the old items stay and nothing is added.
    if (list.count >= list.capacity) {
        const int capacity = list.capacity + 10;
        auto* items = static_cast<GeomItem*>(std::realloc(list.items, sizeof(GeomItem) * size_t(capacity)));
        if (!items) return 0;
        list.items = items;
        list.capacity = capacity;
    }
    // The item is kept even when the lookup fails. It then has a null geometry, which ItemGeometry
    // skips.
    GeomItem& item = list.items[list.count++];
    item.key = Geom_MakeKey(state, level);
    char stem[8], extension[4];
    Geom_SplitName(name, stem, extension);
    // The lookup takes one cache use, which GeomList_Free later gives back.
    item.geometry = GeomCache_Get(NameWord(stem, 0), NameWord(stem, 1));
    if (!item.geometry) Debug_Printf("Missing geometry \"%.8s\"\n", stem);
    std::memcpy(item.name, stem, 8);
    // Key 0 is Geom_MakeKey(0, 0). That base state and level become current as soon as they are
    // added.
    if (state == 0 && level == 0) {
        SelectInto(entity, item.geometry);
        list.currentKey = 0;
    }
    return item.geometry ? 1 : 0;
}

void GeomList_CopyFromDef(const Entity* source, Entity* entity) {
    if (!source || !entity || source == entity) return;
    // Freeing the old list first gives back its uses before the copies take their own.
    GeomList_Free(entity);
    const GeomList& from = source->geomList;
    GeomList& to = entity->geomList;
    if (from.count > 0 && from.items) {
        // Sized to the source's whole capacity, so later adds grow the copy at the same point as
        // the source.
        to.items = static_cast<GeomItem*>(std::malloc(sizeof(GeomItem) * size_t(from.capacity)));
        if (!to.items) return;
        for (int i = 0; i < from.count; ++i) {
            to.items[i] = from.items[i];
            // Each copied item takes its own cache use, so freeing either list leaves the other's
            // uses intact.
            if (from.items[i].geometry)
                to.items[i].geometry = GeomCache_Get(NameWord(from.items[i].name, 0), NameWord(from.items[i].name, 1));
        }
        to.count = from.count;
        to.capacity = from.capacity;
    }
    to.currentKey = from.currentKey;
    // The source's current geometry is copied directly rather than through SelectInto, so no
    // texture is unbound and no extra cache use is taken.
    entity->geometry = source->geometry;
}

void GeomList_Free(Entity* entity) {
    if (!entity) return;
    GeomList& list = entity->geomList;
    // Gives back the one use each item took. Items with a null geometry are ignored by Geom_Unref.
    for (int i = 0; i < list.count && list.items; ++i) Geom_Unref(list.items[i].geometry);
    std::free(list.items);
    // Resets the list to empty and clears the geometry without unbinding the texture.
    list = GeomList{};
    entity->geometry = nullptr;
}

namespace {
// The geometry of the first item with exactly that key, or null.
Geometry* ItemGeometry(const Entity* entity, int32_t key) {
    const GeomList& list = entity->geomList;
    for (int i = 0; i < list.count && list.items; ++i)
        if (list.items[i].key == key && list.items[i].geometry) return list.items[i].geometry;
    return nullptr;
}

// Stores the key and selects it, falling back to level 0 unless the level is 1; the bound
// texture goes with every change of key.
int ChangeKey(Entity* entity, int state, int level) {
    const int32_t key = Geom_MakeKey(state, level);
    // An unchanged key changes nothing, and the result then only says whether a geometry is
    // current.
    if (key == entity->geomList.currentKey) return entity->geometry ? 1 : 0;
    entity->geomList.currentKey = key;
    Objkr_Services().unbindTexture(entity);
    Geometry* g = ItemGeometry(entity, key);
    // With current key (2,0) and level 3 requested, a missing (2,3) item falls back to the (2,0)
    // geometry. With level 1 requested and no (2,1) item, the entity shows nothing.
    if (!g && level != 1) g = ItemGeometry(entity, Geom_MakeKey(state, 0));
    entity->geometry = g;
    return g ? 1 : 0;
}
}  // namespace

// Unlike SetLevel and SetState, this leaves currentKey unchanged. It unbinds only on a real change
// of geometry.
int GeomList_Select(Entity* entity, int state, int level) {
    if (!entity) return 0;
    Geometry* g = ItemGeometry(entity, Geom_MakeKey(state, level));
    if (!g) return 0;
    SelectInto(entity, g);
    return 1;
}

int GeomList_SetLevel(Entity* entity, int level) {
    if (!entity) return 0;
    int state, current;
    // Keeps the state of the current key and replaces only its level.
    Geom_SplitKey(entity->geomList.currentKey, &state, &current);
    return ChangeKey(entity, state, level);
}

int GeomList_SetState(Entity* entity, int state) {
    if (!entity) return 0;
    int current, level;
    // Keeps the level of the current key and replaces only its state.
    Geom_SplitKey(entity->geomList.currentKey, &current, &level);
    return ChangeKey(entity, state, level);
}

int GeomList_SetStateTree(Entity* entity, int state) {
    if (!entity) return 0;
    int any = 0;
    // any reflects each entity's geometry after its own change, so an entity that already had a
    // geometry also counts.
    ForTree(entity, [&](Entity* e) {
        GeomList_SetState(e, state);
        if (e->geometry) any = 1;
    });
    return any;
}

const char* GeomList_TextureName(Entity* entity, int level) {
    if (!entity) return nullptr;
    // Selecting the level is a lasting side effect: the entity keeps that level after the call.
    GeomList_SetLevel(entity, level);
    if (!entity->geometry) return nullptr;
    for (const GeomFace* face = entity->geometry->firstFace; face; face = face->next)
        if (face->texture[0] && !Geom_IsMapFile(face->texture)) return face->texture;
    return nullptr;
}

// ---- faces and views ----------------------------------------------------------------------

Plane Geom_FacePlane(const GeomFace& face, const Vector* vertices) {
    const Plane zero{{0, 0, 0}, 0};
    const int n = face.vertexCount;
    if (n < 3 || !vertices || !face.refs) return zero;
    auto at = [&](int i) -> const Vector& { return vertices[face.refs[i].vertex]; };
    // A triangle leaves no choice of points.
    if (n == 3) return Plane_FromPoints(at(0), at(1), at(2));

    // The longest edge between consecutive corners (the closing edge included) is the most
    // trustworthy base; the corner farthest from its line completes the plane.
    int start = -1;
    float longest = 0.0f;
    // Squared lengths are compared, and the strict > keeps the first of equal edges, so a unit
    // square uses the edge from corner 0 to corner 1.
    for (int i = 0; i < n; ++i) {
        const Vector e = Vec3_Sub(at((i + 1) % n), at(i));
        const float length = Vec3_Dot(e, e);
        if (length > longest) {
            longest = length;
            start = i;
        }
    }
    // If every edge has zero length, the result is the zero plane.
    if (start < 0) return zero;
    const int end = (start + 1) % n;
    const Vector edge = Vec3_Sub(at(end), at(start));
    Plane best = zero;
    float bestLength = 0.0f;
    // The squared cross product equals the squared edge length times the squared distance from the
    // edge's line, so the largest one marks the farthest corner. For the unit square, corners 2
    // and 3 both give 1 and corner 2 is kept. Above 16 the corner counts as far enough and the
    // search stops.
    for (int i = 0; i < n; ++i) {
        if (i == start || i == end) continue;
        const Vector c = Vec3_Cross(Vec3_Sub(at(i), at(start)), edge);
        const float length = Vec3_Dot(c, c);
        if (length > bestLength) {
            bestLength = length;
            best = Plane_FromPoints(at(start), at(end), at(i));
            if (length > 16.0f) break;
        }
    }
    // Stays the zero plane when every other corner lies on the edge's line.
    return best;
}

void Geom_Dump(const Geometry* g) {
    if (!g) return;
    // Switches debug output to the log file before printing, and leaves that mode set afterwards.
    Debug_SetLogPath("objtest.txt");
    Debug_SetOutputMode(kDebugOutLog);
    Debug_Printf("Geometry object at %x:\n\n", unsigned(reinterpret_cast<uintptr_t>(g)));
    Debug_Printf("References:\t\t%d\n", g->cacheEntry ? int(g->cacheEntry->useCount) : 0);
    Debug_Printf("Number of vertices:\t%d\n", g->vertexCount);
    Debug_Printf("Number of normals:\t%d\n\n", g->normalCount);
    Debug_Printf("Vertex list:\n\n");
    for (int i = 0; i < g->vertexCount; ++i)
        Debug_Printf("Vertex # %d:\t\t(%f, %f, %f)\n", i, double(g->vertices[i].x), double(g->vertices[i].y),
                     double(g->vertices[i].z));
    Debug_Printf("Normal list:\n\n");
    for (int i = 0; i < g->normalCount; ++i)
        Debug_Printf("Normal # %d:\t\t(%f, %f, %f)\n", i, double(g->normals[i].x), double(g->normals[i].y),
                     double(g->normals[i].z));
    int index = 0;
    // Faces are printed in chain order from firstFace and numbered from 0.
    for (const GeomFace* face = g->firstFace; face; face = face->next, ++index) {
        Debug_Printf("Face # %d:\t\tVertices:\t", index);
        for (int r = 0; r < face->vertexCount; ++r) Debug_Printf("%3d ", face->refs[r].vertex);
        Debug_Printf("\n");
    }
}
