// Doubly linked lists whose links live in the records themselves (an owner keeps the head and
// the tail). The link members default to `previous` and `next`; records with other link names
// (or in several lists) name theirs. The functions only relink: they never allocate or free.
#pragma once

template <class T, T* T::*Previous = &T::previous, T* T::*Next = &T::next>
void List_Append(T*& head, T*& tail, T* node) {
    node->*Next = nullptr;
    node->*Previous = tail;
    if (tail)
        tail->*Next = node;
    else
        head = node;
    tail = node;
}

template <class T, T* T::*Previous = &T::previous, T* T::*Next = &T::next>
void List_Push_Front(T*& head, T*& tail, T* node) {
    node->*Previous = nullptr;
    node->*Next = head;
    if (head)
        head->*Previous = node;
    else
        tail = node;
    head = node;
}

// The node must be in the list; its links are cleared.
template <class T, T* T::*Previous = &T::previous, T* T::*Next = &T::next>
void List_Unlink(T*& head, T*& tail, T* node) {
    if (node->*Previous)
        (node->*Previous)->*Next = node->*Next;
    else
        head = node->*Next;
    if (node->*Next)
        (node->*Next)->*Previous = node->*Previous;
    else
        tail = node->*Previous;
    node->*Next = node->*Previous = nullptr;
}
