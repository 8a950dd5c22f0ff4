// DArray: the engine's growable array of elements (almost always pointers).
//
// flags: bit 30 (DARRAY_OWNER) means the array owns its elements and deletes them when it is
// destroyed; flags & ~DARRAY_OWNER is the growth step (10 by default; a step of 0 grows by 1).
// The slot block comes from the engine allocator and is copied whole on every growth.
//
// Owned elements are deleted by their type: void* elements and pointers to characters or
// numbers (char*, uint8_t*, float*, ...) are Memory_New blocks, freed with Memory_Delete;
// pointers to any other type are deleted with `delete` (classes derived from Engine_Allocated
// thereby return to the engine allocator). A plain record made with Memory_New must therefore be
// kept as void* or in an array without the owner bit. The element type must be complete
// wherever an owning array is destroyed.
#pragma once

#include "core/memory.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

constexpr uint32_t DARRAY_OWNER = 0x40000000u;
constexpr uint32_t DARRAY_DEFAULT_FLAGS = DARRAY_OWNER | 10u;

template <class T> class DArray {
    static_assert(std::is_trivially_copyable_v<T>, "DArray holds plain elements or pointers");

  public:
    explicit DArray(uint32_t flags_ = DARRAY_DEFAULT_FLAGS, int initial_capacity = 0)
        : flags(flags_) {
        if (initial_capacity > 0)
            Set_Capacity(initial_capacity);
    }
    DArray(const DArray&) = delete;
    DArray& operator=(const DArray&) = delete;
    ~DArray() { Destroy(); }

    int Count() const { return count; }
    int Capacity() const { return capacity; }
    uint32_t Flags() const { return flags; }
    bool Owns() const { return (flags & DARRAY_OWNER) != 0; }
    int Step() const {
        int s = int(flags & ~DARRAY_OWNER);
        return s > 0 ? s : 1;
    }
    T* Data() { return data; }
    const T* Data() const { return data; }
    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

    void Append(const T& element) {
        T copy = element; // element may lie in the block that growth frees
        if (count == capacity)
            Set_Capacity(capacity + Step());
        data[count++] = copy;
    }
    // n must not be below the count.
    void Set_Capacity(int n) {
        if (n < count)
            n = count;
        T* block = n > 0 ? static_cast<T*>(Memory_New(sizeof(T) * size_t(n))) : nullptr;
        int keep = n < capacity ? n : capacity;
        if (keep > 0)
            std::memcpy(static_cast<void*>(block), static_cast<const void*>(data),
                        sizeof(T) * size_t(keep));
        Memory_Delete(data);
        data = block;
        capacity = n;
    }
    // Returns the element and closes the gap; an index outside [0, count) changes nothing and
    // returns a value-initialised element.
    T Remove_At(int index) {
        if (index < 0 || index >= count)
            return T{};
        T element = data[index];
        if (index + 1 < count)
            std::memmove(static_cast<void*>(data + index),
                         static_cast<const void*>(data + index + 1),
                         sizeof(T) * size_t(count - index - 1));
        --count;
        return element;
    }
    // Forgets every element (owned ones are deleted); the block is kept.
    void Clear() {
        Delete_Elements();
        count = 0;
    }
    // Deletes owned elements, then frees the block.
    void Destroy() {
        Delete_Elements();
        Memory_Delete(data);
        data = nullptr;
        count = capacity = 0;
    }

  private:
    void Delete_Elements() {
        if constexpr (std::is_pointer_v<T>) {
            if (Owns())
                for (int i = 0; i < count; ++i)
                    if (data[i])
                        Delete_Owned(data[i]);
        }
    }
    template <class P> static void Delete_Owned(P* p) {
        if constexpr (std::is_void_v<P> || std::is_arithmetic_v<P>)
            Memory_Delete(const_cast<std::remove_cv_t<P>*>(p));
        else
            delete p;
    }

    int count = 0;
    int capacity = 0;
    uint32_t flags;
    T* data = nullptr;
};
