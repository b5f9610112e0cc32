// The exception that the transport and the decoder throw, always as a pointer
// created with new.
#ifndef WENLOX_NET_NETWORKEXCEPTION_H
#define WENLOX_NET_NETWORKEXCEPTION_H

#include <exception>

class NetworkException : public std::exception {
public:
    // The text is not copied: it must outlive the exception (static texts do).
    explicit NetworkException(const char* messageText);
    // Takes ownership of a text allocated with new[]; it is released with the exception.
    static NetworkException* withOwnedText(char* messageText);
    ~NetworkException() throw() override;

    virtual const char* getMessage() const;

private:
    NetworkException(const NetworkException&);
    NetworkException& operator=(const NetworkException&);

    const char* messageText;
    char* ownedText;
};

#endif
