// Input: a signed start index, a count n, n operation bytes with their argument bytes, then the data.

#include "FuzzTargets.h"
#include "gamenet/BufferErrors.h"
#include "gamenet/BytesHelper.h"

#include <stdexcept>

namespace hall::fuzz {

int BytesHelperOps(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const int start = static_cast<std::int8_t>(in.Byte());
    const std::size_t scriptSize = std::min<std::size_t>(in.Byte(), in.Left());
    Input script(in.Here(), scriptSize);
    in.Skip(scriptSize);
    BytesHelper reader(std::vector<std::uint8_t>(in.Here(), in.Here() + in.Left()), start);
    const std::int64_t length = static_cast<std::int64_t>(in.Left());

    while (!script.Empty()) {
        const std::uint8_t op = script.Byte();
        const int a = static_cast<std::int8_t>(script.Byte());
        const int b = static_cast<std::int8_t>(script.Byte());
        const std::int32_t before = reader.GetIndex();
        try {
            switch (op % 18) {
            case 0:
                reader.next_byte();
                break;
            case 1:
                reader.next_bool();
                break;
            case 2:
                reader.next_short();
                break;
            case 3:
                reader.next_ushort();
                break;
            case 4:
                reader.next_int();
                break;
            case 5:
                reader.next_uint();
                break;
            case 6:
                reader.next_float();
                break;
            case 7:
                reader.next_long();
                break;
            case 8:
                Require(reader.next_int_array(a).size() == static_cast<std::size_t>(a), "count");
                break;
            case 9:
                reader.next_uint_array(a);
                break;
            case 10:
                reader.next_ushort_array(a);
                break;
            case 11:
                reader.next_bool_array(a);
                break;
            case 12:
                reader.next_byte_array(a);
                break;
            case 13: {
                const auto rows = reader.next_byte_array_2x(a, b);
                Require(rows.size() == static_cast<std::size_t>(b), "rows");
                break;
            }
            case 14:
                reader.next_string(a % 6);
                break;
            case 15:
                reader.next_const_length_string(a);
                break;
            case 16:
                reader.next_ip(a % 6);
                break;
            default:
                reader.next_string(1);
                break;
            }
            Require(reader.GetIndex() >= before && reader.GetIndex() <= length,
                    "cursor moves forward within the data");
        } catch (const EndOfDataError&) {
            Require(reader.GetIndex() == before, "a failed read does not move");
        } catch (const std::invalid_argument&) {
            Require(reader.GetIndex() == before, "a refused read does not move");
        }
    }
    return 0;
}

} // namespace hall::fuzz
