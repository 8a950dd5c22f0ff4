// The field writer and the bounded reader of the behaviour's saved blocks (little-endian; an
// entity is a save id). A read past the end throws "Saved game: the <part> of '<NPC>' is cut
// short"; a count that cannot fit in the bytes left throws a text naming the count.
#pragma once

#include "behaviour/behaviour_state.h"
#include "core/error.h"
#include "core/file.h"
#include "entity/entity_save.h"

#include <optional>

namespace behaviour_io {

// The NPC's name for the texts of a failed load ("?" without a body entity).
const char* Who(Behaviour_Body& body);

class Writer {
  public:
    explicit Writer(FileClass& f) : file(f) {}
    void I(int32_t v) { file.Write_Int32(v); }
    void F(float v) { file.Write_Float(v); }
    void B(uint8_t v) { file.Write_Byte(v); }
    void Id(const Model_Entity_class* e) { WriteSaveId(file, e); }
    void Position(const std::optional<Vector3D>& p) {
        B(p ? 1 : 0);
        if (p) {
            F(p->x);
            F(p->y);
            F(p->z);
        }
    }
    FileClass& file;
};

class Reader {
  public:
    // part: what the block is ("behaviour", "controller" ...); who: the NPC's name.
    Reader(FileClass& f, const char* w, Behaviour_Body* b = nullptr, const char* p = "behaviour")
        : file(f), who(w), part(p), body(b) {}
    int32_t I() {
        int32_t v = 0;
        Check(file.Read_Int32(v));
        return v;
    }
    float F() {
        float v = 0;
        Check(file.Read_Float(v));
        return v;
    }
    uint8_t B() {
        uint8_t v = 0;
        Check(file.Read_Byte(v));
        return v;
    }
    // The entity is resolved once the load's save ids are; the behaviour then watches it.
    void Id(Model_Entity_class*& slot) {
        slot = nullptr;
        Behaviour_Body* b = body;
        ReadSaveId(file, [&slot, b](Model_Entity_class* e) {
            slot = e;
            if (e && b)
                b->Watch(e);
        });
    }
    std::optional<Vector3D> Position() {
        if (!B())
            return std::nullopt;
        Vector3D p;
        p.x = F();
        p.y = F();
        p.z = F();
        return p;
    }
    // A count of records of at least `bytes` each that must fit in the bytes left.
    uint32_t Count(uint32_t bytes, const char* what) {
        const int32_t n = I();
        if (n < 0 || int64_t(n) * bytes > file.Bytes_Left())
            Throw_Format("Saved game: the %s of '%s' has a bad %s count %d", part, who, what, n);
        return uint32_t(n);
    }
    void Check(bool ok) {
        if (!ok)
            Throw_Format("Saved game: the %s of '%s' is cut short", part, who);
    }
    FileClass& file;
    const char* who;
    const char* part;
    Behaviour_Body* body;
};

} // namespace behaviour_io
