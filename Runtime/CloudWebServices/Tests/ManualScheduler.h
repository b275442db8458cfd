#pragma once
// A cloud job scheduler whose jobs run when the test says, in scheduling
// order, on the test's thread.
//
//   ManualScheduler scheduler;
//   manager.Initialize(root, &scheduler);
//   scheduler.RunAll();
#include "Runtime/CloudWebServices/CloudJobScheduler.h"

#include <utility>
#include <vector>

namespace cloud_service_test_support
{
class ManualScheduler : public OrreryEngine::CloudWebService::ICloudJobScheduler
{
public:
    bool Initialize() override { return true; }
    bool Close() override { return true; }
    void ScheduleJob(JobFunc* function, void* userData) override { m_Jobs.emplace_back(function, userData); }
    size_t Queued() const { return m_Jobs.size() - m_Next; }
    void RunAll()
    {
        while (m_Next < m_Jobs.size())
        {
            const auto job = m_Jobs[m_Next++];
            job.first(job.second);
        }
    }

private:
    std::vector<std::pair<JobFunc*, void*>> m_Jobs;
    size_t m_Next = 0;
};
} // namespace cloud_service_test_support
